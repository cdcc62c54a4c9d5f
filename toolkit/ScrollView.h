#pragma once
// A scrolling area: its subviews lie in content coordinates, shifted by the content offset.

#include "toolkit/View.h"

namespace ui {

class ScrollView : public View {
public:
    static constexpr const char* kClassName = "ScrollView";
    using View::View;
    ViewKind kind() const override { return ViewKind::ScrollView; }

    const Size& contentSize() const { return contentSize_; }
    void setContentSize(const Size& s) { assign(contentSize_, s, Property::ContentSize); }
    const Point& contentOffset() const { return contentOffset_; }
    virtual void setContentOffset(const Point& p) { assign(contentOffset_, p, Property::ContentOffset); }
    // Scrolls the first responder inside it clear of the keyboard (a front end's job).
    bool isKeyboardAvoiding() const { return keyboardAvoiding_; }
    void setKeyboardAvoiding(bool on) { assign(keyboardAvoiding_, on, Property::KeyboardAvoiding); }

private:
    Size contentSize_{};
    Point contentOffset_{};
    bool keyboardAvoiding_ = false;
};

}  // namespace ui
