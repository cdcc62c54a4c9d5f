#pragma once
// Screen controllers by class name, for the screens that the shell opens by name (the first
// screens and the tabs of the main tab bar), so the shell needs no screen's header. Each entry
// makes a controller with its default layout (the one named after its class).
//
// Every screen is registered in one place, registerScreens(), which the launch calls. Asking for
// a name without an entry is a programming error and throws.

#include <functional>
#include <memory>
#include <string>

namespace ui {
class ViewController;
}

namespace controllers {

using Factory = std::function<std::shared_ptr<ui::ViewController>()>;

// Registers every screen the shell opens by name (defined beside the screens). Idempotent.
void registerScreens();

// Adds or replaces the factory of `className` (tests put their own screens in its place).
void registerController(const std::string& className, Factory factory);
// Removes an entry (tests).
void unregisterController(const std::string& className);
bool isRegistered(const std::string& className);
// A new controller of that class. Throws std::logic_error when the name has no entry or its
// factory makes nothing.
std::shared_ptr<ui::ViewController> create(const std::string& className);

}  // namespace controllers
