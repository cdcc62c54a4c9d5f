#pragma once
// Base32 text forms of a byte string (RFC 4648 sections 6 and 7).

#include <string>
#include <string_view>

#include "platform/bytes/EncodingError.h"

namespace platform::bytes {

enum class Base32Alphabet {
    Standard,     // "A"–"Z", "2"–"7"
    ExtendedHex,  // "0"–"9", "A"–"V": keeps the sort order of the bytes
};

// `padded`: "=" fills the last group to 8 characters.
std::string base32Encode(std::string_view bytes, Base32Alphabet alphabet = Base32Alphabet::Standard,
                         bool padded = true);
// Only the text base32Encode writes with the same choices decodes: lowercase letters, white
// space, missing or extra padding and set trailing bits are refused.
Result<std::string> base32Decode(std::string_view text, Base32Alphabet alphabet = Base32Alphabet::Standard,
                                 bool padded = true);

}  // namespace platform::bytes
