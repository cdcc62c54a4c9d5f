/*
 * Calls the stateDidChange() hook when a flag changes, and keeps a list of callbacks per event for
 * sendActions() to run.
 */
#include "toolkit/Control.h"

namespace ui {

void Control::setEnabled(bool on) {
    if (assign(enabled_, on, Property::Enabled)) stateDidChange();
}
void Control::setSelected(bool on) {
    if (assign(selected_, on, Property::Selected)) stateDidChange();
}
void Control::setHighlighted(bool on) {
    if (assign(highlighted_, on, Property::Highlighted)) stateDidChange();
}

void Control::addAction(ControlEvent event, Action action) {
    // Empty callbacks are dropped here because calling an empty std::function throws.
    if (action) actions_[event].push_back(std::move(action));
}

void Control::removeActions(ControlEvent event) { actions_.erase(event); }

std::size_t Control::actionCount(ControlEvent event) const {
    auto it = actions_.find(event);
    return it == actions_.end() ? 0 : it->second.size();
}

void Control::sendActions(ControlEvent event) {
    auto it = actions_.find(event);
    if (it == actions_.end()) return;
    auto keep = shared_from_this();  // an action may drop the last outside reference
    // Because of the copy, an action added during the run waits for the next event, and a removed
    // one still runs this time.
    auto list = it->second;          // and may add or remove actions
    for (auto& a : list) a(*this);
}

}  // namespace ui
