#pragma once
// Fonts by name and size in points. An empty name is the system font.

#include <functional>
#include <string>
#include <string_view>

#include "toolkit/Geometry.h"

namespace ui {

struct Font {
    std::string name;
    double size = 17;

    bool operator==(const Font&) const = default;
    static Font system(double size) { return Font{"", size}; }
    static Font named(std::string name, double size) { return Font{std::move(name), size}; }
};

// The size of one line of text. The model has no font engine: a front end installs its own
// measurer; until then an estimate (0.55 em per character, 1.2 em per line) is used.
using TextMeasurer = std::function<Size(std::string_view text, const Font& font)>;
void setTextMeasurer(TextMeasurer measurer);
Size measureText(std::string_view text, const Font& font);

}  // namespace ui
