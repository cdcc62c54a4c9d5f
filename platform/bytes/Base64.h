#pragma once
// Base64 text forms of a byte string (RFC 4648 sections 4 and 5).

#include <string>
#include <string_view>

#include "platform/bytes/EncodingError.h"

namespace platform::bytes {

enum class Base64Alphabet {
    Standard,  // "+" and "/"
    UrlSafe,   // "-" and "_": safe in URLs and file names
};

// `padded`: "=" fills the last group to 4 characters. No line breaks.
std::string base64Encode(std::string_view bytes, Base64Alphabet alphabet = Base64Alphabet::Standard,
                         bool padded = true);
// Only the text base64Encode writes with the same choices decodes: white space, the other
// alphabet's characters, missing or extra padding and set trailing bits are refused.
Result<std::string> base64Decode(std::string_view text, Base64Alphabet alphabet = Base64Alphabet::Standard,
                                 bool padded = true);

}  // namespace platform::bytes
