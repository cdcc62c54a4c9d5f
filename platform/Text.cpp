/*
 * Classifies, trims and lowercases bytes without consulting the locale.
 */
#include "platform/Text.h"

namespace platform {

bool isAsciiSpace(char c) { return kAsciiSpace.find(c) != std::string_view::npos; }

std::string_view trimmed(std::string_view text, std::string_view space) {
    const auto first = text.find_first_not_of(space);
    // Empty text, or text made only of `space`, ends here, so a last character exists below: " ab
    // " has first 1, last 2, length 2.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace platform
