#pragma once
// A button with a title, title colour, image and background image for each state. The shown
// value is the one of the current state, falling back to the normal state's.

#include <map>
#include <string>

#include "toolkit/Control.h"
#include "toolkit/Font.h"

namespace ui {

enum class ControlState { Normal, Highlighted, Disabled, Selected };
enum class ButtonType { Custom, System };

class Button : public Control {
public:
    static constexpr const char* kClassName = "Button";
    using Control::Control;
    explicit Button(ButtonType type, Rect frame = {}) : Control(frame), type_(type) {}
    ViewKind kind() const override { return ViewKind::Button; }

    ButtonType buttonType() const { return type_; }

    void setTitle(std::string title, ControlState state = ControlState::Normal);
    void setTitleColor(const Color& color, ControlState state = ControlState::Normal);
    void setImage(std::string name, ControlState state = ControlState::Normal);
    void setBackgroundImage(std::string name, ControlState state);
    using View::setBackgroundImage;

    // The value set for exactly that state ("" / none when unset).
    std::string title(ControlState state) const;
    std::optional<Color> titleColor(ControlState state) const;
    std::string image(ControlState state) const;
    std::string backgroundImage(ControlState state) const;
    using View::backgroundImage;

    // What the button shows now: disabled, then selected, then highlighted, then normal.
    ControlState state() const;
    std::string currentTitle() const;
    Color currentTitleColor() const;
    std::string currentImage() const;

    const Font& font() const { return font_; }
    void setFont(Font f) { assign(font_, std::move(f), Property::Font); }
    const EdgeInsets& imageInsets() const { return imageInsets_; }
    void setImageInsets(const EdgeInsets& i) { assign(imageInsets_, i, Property::ImageInsets); }
    const Offset& titleOffset() const { return titleOffset_; }
    void setTitleOffset(const Offset& o) { assign(titleOffset_, o, Property::TitleOffset); }

    // A person's tap: touch-up-inside, unless the button is disabled or cannot be reached.
    bool tap() override;

private:
    template <class T>
    static const T* lookup(const std::map<ControlState, T>& m, ControlState s);

    ButtonType type_ = ButtonType::Custom;
    std::map<ControlState, std::string> titles_, images_, backgrounds_;
    std::map<ControlState, Color> titleColors_;
    Font font_ = Font::system(15);
    EdgeInsets imageInsets_;
    Offset titleOffset_;
};

}  // namespace ui
