#pragma once
// Small text helpers on bytes, for protocol and file text (header values, vCard lines, layout
// attributes, hex digests). White space is ASCII's: space, tab, line feed, carriage return,
// vertical tab and form feed; letters are ASCII's, so UTF-8 sequences pass through unchanged.

#include <string>
#include <string_view>

namespace platform {

bool isAsciiSpace(char c);
// `text` without the white space at either end.
std::string_view trimmed(std::string_view text);
// `text` with A–Z turned into a–z.
std::string asciiLower(std::string_view text);

}  // namespace platform
