#pragma once
// A one-line editable text. Programmatic setText() bypasses the delegate and sends no events;
// a person's editing (type(), paste(), deleteBackward(), edit()) goes through the delegate's
// textField(field, range, replacement) check, character by character for type(), and sends
// EditingChanged after every accepted change. Ranges count UTF-16 code units.
//
// One text field at a time is the first responder (it has the keyboard).

#include <memory>
#include <string>

#include "toolkit/Control.h"
#include "toolkit/Font.h"
#include "toolkit/Label.h"
#include "toolkit/Utf16.h"

namespace ui {

class TextField;

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    // shouldChangeCharactersInRange: false refuses the edit whole.
    virtual bool textField(TextField&, TextRange /*range*/, const std::string& /*replacementString*/) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

enum class RightViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class KeyboardType { Default, ASCIICapable, NumberPad, DecimalPad, PhonePad, EmailAddress, URL };

class TextField : public Control {
public:
    static constexpr const char* kClassName = "TextField";
    using Control::Control;
    ~TextField() override;
    ViewKind kind() const override { return ViewKind::TextField; }

    const std::string& text() const { return text_; }
    void setText(std::string text) { assign(text_, std::move(text), Property::Text); }
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string p) { assign(placeholder_, std::move(p), Property::Placeholder); }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool on) { assign(secure_, on, Property::SecureEntry); }
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& c) { assign(textColor_, c, Property::TextColor); }
    const Font& font() const { return font_; }
    void setFont(Font f) { assign(font_, std::move(f), Property::Font); }
    TextAlignment alignment() const { return alignment_; }
    void setAlignment(TextAlignment a) { assign(alignment_, a, Property::Alignment); }
    KeyboardType keyboardType() const { return keyboard_; }
    void setKeyboardType(KeyboardType k) { assign(keyboard_, k, Property::KeyboardType); }

    // The accessory at the right edge: a subview placed at the right, vertically centred, at its
    // own size, shown as the mode says.
    const std::shared_ptr<View>& rightView() const { return rightView_; }
    void setRightView(std::shared_ptr<View> view);
    RightViewMode rightViewMode() const { return rightViewMode_; }
    void setRightViewMode(RightViewMode mode);

    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> d) { delegate_ = std::move(d); }

    bool isFirstResponder() const;
    bool becomeFirstResponder();
    bool resignFirstResponder();
    static std::shared_ptr<TextField> firstResponder();

    // A person's editing. type() taps the field first when it is not being edited; each
    // character is offered on its own and a refused one is left out. True when all went in.
    bool type(std::string_view text);
    bool paste(std::string_view text);
    bool deleteBackward();
    bool edit(TextRange range, std::string replacement);
    // The return key: asks the delegate; true when it agreed.
    bool pressReturn();

    bool tap() override;

protected:
    void frameDidChange() override { layoutRightView(); }

private:
    bool focusForTyping();
    void layoutRightView();

    std::string text_, placeholder_;
    bool secure_ = false;
    Color textColor_ = Color::black();
    Font font_ = Font::system(17);
    TextAlignment alignment_ = TextAlignment::Natural;
    KeyboardType keyboard_ = KeyboardType::Default;
    std::shared_ptr<View> rightView_;
    RightViewMode rightViewMode_ = RightViewMode::Never;
    std::weak_ptr<TextFieldDelegate> delegate_;
};

}  // namespace ui
