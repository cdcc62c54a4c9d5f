/*
 * Measures text with the installed measurer, or by estimate when none is set.
 */
#include "toolkit/Font.h"

#include "toolkit/Utf16.h"

namespace ui {

namespace {
TextMeasurer& measurer() {
    static TextMeasurer m;
    return m;
}
}  // namespace

void setTextMeasurer(TextMeasurer m) { measurer() = std::move(m); }

Size measureText(std::string_view text, const Font& font) {
    if (measurer()) return measurer()(text, font);
    // Four characters at size 10 give 22 by 12.
    return Size{0.55 * font.size * static_cast<double>(codePointCount(text)), 1.2 * font.size};
}

}  // namespace ui
