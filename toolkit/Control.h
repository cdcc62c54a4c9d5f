#pragma once
// Base of views that send actions: buttons and text fields. An action is a callback that gets
// the sending view; controllers usually reach theirs by selector name (ViewController actions).

#include <functional>
#include <map>
#include <vector>

#include "toolkit/View.h"

namespace ui {

enum class ControlEvent { TouchUpInside, ValueChanged, EditingDidBegin, EditingChanged, EditingDidEnd };

class Control : public View {
public:
    using Action = std::function<void(View& sender)>;
    using View::View;

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on);
    bool isSelected() const { return selected_; }
    void setSelected(bool on);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on);

    void addAction(ControlEvent event, Action action);
    void removeActions(ControlEvent event);
    std::size_t actionCount(ControlEvent event) const;
    // Runs the event's actions in the order they were added.
    void sendActions(ControlEvent event);

protected:
    virtual void stateDidChange() {}

private:
    bool enabled_ = true, selected_ = false, highlighted_ = false;
    std::map<ControlEvent, std::vector<Action>> actions_;
};

}  // namespace ui
