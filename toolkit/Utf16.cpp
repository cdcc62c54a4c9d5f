/*
 * Converts between UTF-8 bytes and UTF-16 units by walking the text one code point at a time.
 * step() is the shared decoder, so lengths, splits and offsets agree on where a character ends,
 * also in malformed text.
 */
#include "toolkit/Utf16.h"

namespace ui {

namespace {
// Length in bytes of the code point starting at text[i], and its UTF-16 width.
void step(std::string_view text, std::size_t i, std::size_t& bytes, std::size_t& units) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The top bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes. A continuation
    // byte in this place gives 0 and counts alone.
    std::size_t need = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (need == 0 || i + need > text.size()) {
        bytes = 1;
        units = 1;
        return;
    }
    for (std::size_t k = 1; k < need; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
            bytes = 1;
            units = 1;
            return;
        }
    }
    bytes = need;
    // Four-byte code points lie above U+FFFF and need a surrogate pair.
    units = need == 4 ? 2 : 1;
}
}  // namespace

std::size_t utf16Length(std::string_view text) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t b, u;
        step(text, i, b, u);
        i += b;
        total += u;
    }
    return total;
}

std::size_t codePointCount(std::string_view text) { return codePoints(text).size(); }

std::vector<std::string> codePoints(std::string_view text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t b, u;
        step(text, i, b, u);
        out.emplace_back(text.substr(i, b));
        i += b;
    }
    return out;
}

std::size_t byteOffsetOfUtf16(std::string_view text, std::size_t units) {
    std::size_t seen = 0, i = 0;
    while (i < text.size() && seen < units) {
        std::size_t b, u;
        step(text, i, b, u);
        if (seen + u > units) break;  // would split a surrogate pair
        seen += u;
        i += b;
    }
    return i;
}

bool replaceUtf16Range(std::string& text, TextRange range, std::string_view replacement) {
    const auto total = utf16Length(text);
    // Subtracting keeps a huge length from overflowing location + length.
    if (range.location > total || range.length > total - range.location) return false;
    // Both ends round down to a code point: on one four-byte character {1, 1} replaces it whole,
    // {0, 1} only inserts before it.
    const auto from = byteOffsetOfUtf16(text, range.location);
    const auto to = byteOffsetOfUtf16(text, range.location + range.length);
    text.replace(from, to - from, replacement);
    return true;
}

}  // namespace ui
