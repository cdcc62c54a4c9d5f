#pragma once
// zlib (RFC 1950) and gzip (RFC 1952) compression through zlib itself.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/bytes/EncodingError.h"

namespace platform::bytes {

enum class Container {
    Zlib,  // a two-byte header and an Adler-32 check
    Gzip,  // what `gzip` writes and reads: a header and a CRC-32 check
};

// `level`: 0 (stored) to 9 (smallest); -1 is zlib's default (6).
Result<std::string> compress(std::string_view bytes, Container container, int level = -1);
// Decompression stops as soon as the output would pass `limit` bytes (TooLarge), so a small
// input that inflates to gigabytes costs no more than the limit. The input must be exactly one
// stream: a bad header or check, a stream cut short or bytes after its end are Corrupt/Truncated.
Result<std::string> decompress(std::string_view bytes, Container container, std::size_t limit);

}  // namespace platform::bytes
