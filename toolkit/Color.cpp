/*
 * Converts colours to hex text and parses text into colours. parse() normalises case and white
 * space first, then tries names, "#" forms and rgb()/rgba(), and gives nullopt for malformed text.
 * Eight-digit text differs between the two directions: hex() writes alpha last, parse() reads it
 * first.
 */
#include "toolkit/Color.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/Text.h"

namespace ui {

namespace {
// Clamps before scaling, so 1.2 gives 255; 0.5 gives 127.5, which rounds to 128.
int to255(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// Lower case, without any white space ("RGB( 1, 2, 3 )" → "rgb(1,2,3)").
std::string lower(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (!platform::isAsciiSpace(c)) out += c;
    }
    return platform::asciiLower(out);
}

// Takes lower case only, which parse() ensures through lower(); other characters give -1.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

int Color::red255() const { return to255(red); }
int Color::green255() const { return to255(green); }
int Color::blue255() const { return to255(blue); }

std::string Color::hex() const {
    char buf[16];
    // The rounded alpha decides: 0.999 becomes 255 and is written as opaque.
    if (to255(alpha) == 255)
        std::snprintf(buf, sizeof buf, "#%02X%02X%02X", red255(), green255(), blue255());
    else
        std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", red255(), green255(), blue255(), to255(alpha));
    return buf;
}

std::optional<Color> Color::parse(std::string_view text) {
    const std::string s = lower(text);
    if (s == "white") return white();
    if (s == "black") return black();
    if (s == "red") return Color{1, 0, 0, 1};
    if (s == "green") return fromRGB255(0, 128, 0);
    if (s == "blue") return fromRGB255(0, 0, 255);
    if (s == "transparent") return clear();
    if (!s.empty() && s[0] == '#') {
        std::vector<int> d;
        for (std::size_t i = 1; i < s.size(); ++i) {
            int v = hexDigit(s[i]);
            if (v < 0) return std::nullopt;
            d.push_back(v);
        }
        // Joins two digits, so "80" is 8 * 16 + 0 = 128. Call it only once the digit count is
        // checked, as it does no bounds check.
        auto byte = [&](std::size_t i) { return d[i] * 16 + d[i + 1]; };
        // Multiplying by 17 doubles the digit: f is 15 * 17 = 255, the same as "ff".
        if (d.size() == 3) return fromRGB255(d[0] * 17, d[1] * 17, d[2] * 17);
        if (d.size() == 6) return fromRGB255(byte(0), byte(2), byte(4));
        if (d.size() == 8) return fromRGB255(byte(2), byte(4), byte(6), byte(0) / 255.0);
        return std::nullopt;
    }
    const bool hasAlpha = s.rfind("rgba(", 0) == 0;
    if (hasAlpha || s.rfind("rgb(", 0) == 0) {
        if (s.back() != ')') return std::nullopt;
        // Cuts off the prefix and the closing bracket: "rgb(1,2,3)" has 10 characters, so 5 are
        // taken from position 4, "1,2,3".
        std::string inner = s.substr(hasAlpha ? 5 : 4, s.size() - (hasAlpha ? 6 : 5));
        std::vector<double> parts;
        std::size_t start = 0;
        // Using <= lets a trailing comma produce an empty last piece, which is then rejected.
        while (start <= inner.size()) {
            auto comma = inner.find(',', start);
            std::string piece = inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            char* end = nullptr;
            double v = std::strtod(piece.c_str(), &end);
            if (piece.empty() || end == piece.c_str() || *end != '\0') return std::nullopt;
            parts.push_back(v);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        if (parts.size() != (hasAlpha ? 4u : 3u)) return std::nullopt;
        for (double v : parts) {
            if (v < 0 || v > 255) return std::nullopt;
        }
        // Alpha is scaled like the colours, so an alpha of 1 means 1/255, not opaque.
        return Color{parts[0] / 255.0, parts[1] / 255.0, parts[2] / 255.0, hasAlpha ? parts[3] / 255.0 : 1.0};
    }
    return std::nullopt;
}

}  // namespace ui
