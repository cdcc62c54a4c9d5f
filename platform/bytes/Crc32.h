#pragma once
// CRC-32 (the ISO-HDLC polynomial of zlib, gzip and PNG), through zlib's crc32.

#include <cstdint>
#include <string_view>

namespace platform::bytes {

// `previous` continues a checksum over bytes given in pieces: crc32(b, crc32(a)) == crc32(a + b).
std::uint32_t crc32(std::string_view bytes, std::uint32_t previous = 0);

}  // namespace platform::bytes
