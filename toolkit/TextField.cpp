/*
 * Runs the editing of a one-line text and decides which field has the keyboard. The current field
 * is a single static weak pointer shared by all fields, so a destroyed field stops being the first
 * responder without any cleanup. Typing, pasting and deleting first take the focus, then express
 * their input as a UTF-16 range and go through edit(), where the delegate can refuse it before the
 * text changes.
 */
#include "toolkit/TextField.h"

namespace ui {

namespace {
std::weak_ptr<TextField>& current() {
    static std::weak_ptr<TextField> c;
    return c;
}
}  // namespace

TextField::~TextField() = default;

std::shared_ptr<TextField> TextField::firstResponder() { return current().lock(); }

bool TextField::isFirstResponder() const { return current().lock().get() == this; }

bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    auto self = std::static_pointer_cast<TextField>(shared_from_this());
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    // Asked after this field's own delegate has agreed; if the other field refuses to end editing,
    // it keeps the keyboard.
    if (auto other = firstResponder(); other && !other->resignFirstResponder()) return false;
    current() = self;
    changed(Property::FirstResponder);
    layoutRightView();
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    sendActions(ControlEvent::EditingDidBegin);
    return true;
}

bool TextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    // Keeps the field alive while the delegate and the action handlers run, as they may drop the
    // last reference to it.
    auto self = shared_from_this();
    if (auto d = delegate(); d && !d->textFieldShouldEndEditing(*this)) return false;
    // Cleared before anyone is told, so layoutRightView() and the callbacks already see a field
    // that is not being edited.
    current().reset();
    changed(Property::FirstResponder);
    layoutRightView();
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
    sendActions(ControlEvent::EditingDidEnd);
    return true;
}

bool TextField::tap() {
    if (!isEnabled() || !canReceiveTouches()) return false;
    return becomeFirstResponder();
}

bool TextField::focusForTyping() { return isFirstResponder() || tap(); }

bool TextField::edit(TextRange range, std::string replacement) {
    if (!focusForTyping()) return false;
    auto keep = shared_from_this();
    // The edit is made on a copy, so a bad range or a refusal leaves the text as it was.
    std::string next = text_;
    if (!replaceUtf16Range(next, range, replacement)) return false;
    if (auto d = delegate(); d && !d->textField(*this, range, replacement)) return false;
    if (next == text_) return true;
    text_ = std::move(next);
    changed(Property::Text);
    sendActions(ControlEvent::EditingChanged);
    return true;
}

bool TextField::type(std::string_view text) {
    if (!focusForTyping()) return false;
    bool all = true;
    for (auto& ch : codePoints(text)) {
        if (!edit(TextRange{utf16Length(text_), 0}, ch)) all = false;
    }
    return all;
}

bool TextField::paste(std::string_view text) {
    if (!focusForTyping()) return false;
    return edit(TextRange{utf16Length(text_), 0}, std::string(text));
}

bool TextField::deleteBackward() {
    if (!focusForTyping()) return false;
    auto points = codePoints(text_);
    if (points.empty()) return false;
    // The last character can take two units: for "a" plus a code point above U+FFFF the length is
    // 3 and the range is {1, 2}.
    const auto last = utf16Length(points.back());
    return edit(TextRange{utf16Length(text_) - last, last}, "");
}

bool TextField::pressReturn() {
    if (!isFirstResponder()) return false;
    auto d = delegate();
    return !d || d->textFieldShouldReturn(*this);
}

void TextField::setRightView(std::shared_ptr<View> view) {
    if (rightView_ == view) return;
    if (rightView_) rightView_->removeFromSuperview();
    rightView_ = std::move(view);
    if (rightView_) addSubview(rightView_);
    layoutRightView();
    changed(Property::RightView);
}

void TextField::setRightViewMode(RightViewMode mode) {
    if (assign(rightViewMode_, mode, Property::RightViewMode)) layoutRightView();
}

void TextField::layoutRightView() {
    if (!rightView_) return;
    const auto size = rightView_->frame().size;
    // A 20 x 20 accessory in a 200 x 30 field lands at x 180, y 5.
    rightView_->setFrame(makeRect(frame().width() - size.width, (frame().height() - size.height) / 2, size.width,
                                  size.height));
    const bool editing = isFirstResponder();
    const bool shown = rightViewMode_ == RightViewMode::Always ||
                       (rightViewMode_ == RightViewMode::WhileEditing && editing) ||
                       (rightViewMode_ == RightViewMode::UnlessEditing && !editing);
    rightView_->setHidden(!shown);
}

}  // namespace ui
