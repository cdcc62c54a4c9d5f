#pragma once
// Text is UTF-8 in the model; editing ranges count UTF-16 code units, as the platform's text
// fields do. Malformed bytes count as one replacement character each.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// A range of UTF-16 code units.
struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;
    bool operator==(const TextRange&) const = default;
};

std::size_t utf16Length(std::string_view text);
std::size_t codePointCount(std::string_view text);
// The text split into its code points, each as UTF-8.
std::vector<std::string> codePoints(std::string_view text);
// Byte offset in `text` of the UTF-16 offset `units` (clamped to the text; never inside a code point).
std::size_t byteOffsetOfUtf16(std::string_view text, std::size_t units);
// `text` with `range` replaced by `replacement`; false when the range lies outside the text.
bool replaceUtf16Range(std::string& text, TextRange range, std::string_view replacement);

}  // namespace ui
