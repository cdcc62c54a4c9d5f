#include "platform/BidiText.h"

namespace platform {

namespace {

// The UTF-8 forms of U+061C, U+200E, U+200F, U+202A–U+202E and U+2066–U+2069; UTF-8 is
// self-synchronising, so a match is always a whole character.
std::size_t controlLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const std::size_t left = text.size() - at;
    if (left >= 2 && byte(0) == 0xD8 && byte(1) == 0x9C) return 2;
    if (left < 3 || byte(0) != 0xE2) return 0;
    if (byte(1) == 0x80 && (byte(2) == 0x8E || byte(2) == 0x8F || (byte(2) >= 0xAA && byte(2) <= 0xAE))) return 3;
    if (byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9) return 3;
    return 0;
}

}  // namespace

std::string withoutBidiControls(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t n = controlLength(text, i)) {
            i += n;
            continue;
        }
        shown += text[i++];
    }
    return shown;
}

}  // namespace platform
