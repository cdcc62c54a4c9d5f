#pragma once
// What a controller shows in the navigation bar while it is on top of the stack.

#include <memory>
#include <string>

#include "toolkit/BarButtonItem.h"

namespace ui {

class NavigationItem : public Observable {
public:
    const std::string& title() const { return title_; }
    void setTitle(std::string t) { assign(title_, std::move(t), Property::Title); }
    // Shown in place of the title when set.
    const std::shared_ptr<View>& titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> v) { assign(titleView_, std::move(v), Property::TitleView); }
    // Replaces the bar's own back button when set.
    const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> i) { assign(left_, std::move(i), Property::LeftBarButtonItem); }
    const std::shared_ptr<BarButtonItem>& rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> i) { assign(right_, std::move(i), Property::RightBarButtonItem); }
    bool hidesBackButton() const { return hidesBack_; }
    void setHidesBackButton(bool h) { assign(hidesBack_, h, Property::Hidden); }

private:
    std::string title_;
    std::shared_ptr<View> titleView_;
    std::shared_ptr<BarButtonItem> left_, right_;
    bool hidesBack_ = false;
};

}  // namespace ui
