/*
 * Keeps the text, colour, font, alignment and line limit of a text view as plain values. Each
 * setter hands its field and a Property tag to assign, so changes take one route, and nothing here
 * measures or draws the text.
 */
#pragma once
// A read-only text.

#include <string>

#include "toolkit/Font.h"
#include "toolkit/View.h"

namespace ui {

enum class TextAlignment { Natural, Left, Center, Right, Justified };

class Label : public View {
public:
    static constexpr const char* kClassName = "Label";
    using View::View;
    ViewKind kind() const override { return ViewKind::Label; }

    const std::string& text() const { return text_; }
    void setText(std::string text) { assign(text_, std::move(text), Property::Text); }
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& c) { assign(textColor_, c, Property::TextColor); }
    const Font& font() const { return font_; }
    void setFont(Font f) { assign(font_, std::move(f), Property::Font); }
    TextAlignment alignment() const { return alignment_; }
    void setAlignment(TextAlignment a) { assign(alignment_, a, Property::Alignment); }
    // 0 = as many lines as needed.
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int n) { assign(numberOfLines_, n, Property::NumberOfLines); }

private:
    std::string text_;
    Color textColor_ = Color::black();
    // The layout loader starts from this font when a file sets only a font name, so such a label
    // stays at 17.
    Font font_ = Font::system(17);
    TextAlignment alignment_ = TextAlignment::Natural;
    int numberOfLines_ = 1;
};

}  // namespace ui
