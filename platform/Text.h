#pragma once
// Small text helpers on bytes, for protocol and file text (header values, vCard lines, layout
// attributes, hex digests). White space is ASCII's (space, tab, line feed, carriage return,
// vertical tab, form feed) unless a caller names its own; letters are ASCII's, so UTF-8
// sequences pass through unchanged.

#include <string>
#include <string_view>

namespace platform {

inline constexpr std::string_view kAsciiSpace = " \t\n\r\v\f";
// Blanks within a line: what HTTP header values and vCard lines are padded with.
inline constexpr std::string_view kBlanks = " \t";

bool isAsciiSpace(char c);
// `text` without the characters of `space` at either end.
std::string_view trimmed(std::string_view text, std::string_view space = kAsciiSpace);
// `text` with A–Z turned into a–z.
std::string asciiLower(std::string_view text);

}  // namespace platform
