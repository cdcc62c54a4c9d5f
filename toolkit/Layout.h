#pragma once
// A layout resource read into the model: the root view, the views by objectName, the named
// layout constraints, the actions the controls name, and the pages. See LayoutLoader.h for the
// file conventions.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/Control.h"
#include "toolkit/LayoutConstraint.h"
#include "toolkit/View.h"

namespace ui {

// A control (or a plain view, tapped) that names an action of its owner.
struct ActionBinding {
    std::weak_ptr<View> control;
    std::string objectName;
    std::string selector;
    // The event that sends it; empty for plain views, which send it on a tap.
    std::optional<ControlEvent> event;
};

struct Layout {
    std::string name;
    std::shared_ptr<View> root;
    std::map<std::string, std::shared_ptr<View>> views;
    std::map<std::string, std::shared_ptr<LayoutConstraint>> constraints;
    std::vector<ActionBinding> actions;
    std::vector<std::string> pages;     // objectNames of the widgets marked as pages, in file order
    std::vector<std::string> warnings;  // what was read but not understood

    std::shared_ptr<View> view(const std::string& objectName) const;
    std::shared_ptr<LayoutConstraint> constraint(const std::string& name) const;
};

}  // namespace ui
