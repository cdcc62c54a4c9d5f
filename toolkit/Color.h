#pragma once
// Colours as red, green, blue and alpha in 0..1.

#include <optional>
#include <string>
#include <string_view>

namespace ui {

struct Color {
    double red = 0, green = 0, blue = 0, alpha = 0;

    bool operator==(const Color&) const = default;

    static Color rgba(double r, double g, double b, double a = 1) { return Color{r, g, b, a}; }
    static Color fromRGB255(int r, int g, int b, double alpha = 1) {
        return Color{r / 255.0, g / 255.0, b / 255.0, alpha};
    }
    static Color clear() { return Color{}; }
    static Color black() { return Color{0, 0, 0, 1}; }
    static Color white() { return Color{1, 1, 1, 1}; }

    Color withAlpha(double a) const { return Color{red, green, blue, a}; }
    // Each channel as 0..255, rounded.
    int red255() const;
    int green255() const;
    int blue255() const;
    // "#RRGGBB", or "#RRGGBBAA" when not opaque.
    std::string hex() const;

    // Reads "#RGB", "#RRGGBB", "#AARRGGBB" (Qt's order), "rgb(r, g, b)", "rgba(r, g, b, a)" with a
    // in 0..255 (Qt style sheets) and the names white, black, red, green, blue, transparent.
    static std::optional<Color> parse(std::string_view text);
};

}  // namespace ui
