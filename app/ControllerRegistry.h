#pragma once
// Screen controllers by class name, for the screens that are created from a name (the tabs of
// the main tab bar). Each entry makes a controller with its default layout (the one named after
// its class). A name without an entry gives a plain placeholder screen, so the tab bar can be
// built before every screen exists.
//
// Register from code that surely runs (a screen's own registration function called at start-up,
// or a static registrar in a file that something else already references): a static registrar
// in an otherwise unreferenced file of a static library is dropped by the linker.

#include <functional>
#include <memory>
#include <string>

namespace ui {
class ViewController;
}

namespace controllers {

using Factory = std::function<std::shared_ptr<ui::ViewController>()>;

// Adds or replaces the factory of `className`. Returns true, so it can initialise a static.
bool registerController(const std::string& className, Factory factory);
// Removes an entry (tests).
void unregisterController(const std::string& className);
bool isRegistered(const std::string& className);
// A new controller of that class, or a placeholder when the name has no entry.
std::shared_ptr<ui::ViewController> create(const std::string& className);

}  // namespace controllers
