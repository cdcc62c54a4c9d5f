#pragma once
// An item of a navigation bar: a custom view (usually a button), or a title with an action.

#include <functional>
#include <memory>
#include <string>

#include "toolkit/View.h"

namespace ui {

class BarButtonItem : public Observable {
public:
    explicit BarButtonItem(std::shared_ptr<View> customView) : customView_(std::move(customView)) {}
    BarButtonItem(std::string title, std::function<void()> action) : title_(std::move(title)), action_(std::move(action)) {}

    const std::shared_ptr<View>& customView() const { return customView_; }
    const std::string& title() const { return title_; }
    const std::function<void()>& action() const { return action_; }

private:
    std::shared_ptr<View> customView_;
    std::string title_;
    std::function<void()> action_;
};

}  // namespace ui
