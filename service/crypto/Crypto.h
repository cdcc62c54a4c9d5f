#pragma once
// Crypto primitives on OpenSSL 3 EVP (service/crypto/OpenSsl.h), shared by the application and
// the sandbox server.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace crypto {

// Digests of the bytes as uppercase hexadecimal ("%02X" per byte).
std::string md5Hex(std::string_view bytes);
std::string sha1Hex(std::string_view bytes);
// HMAC-SHA-256 of the bytes under `key`, as uppercase hexadecimal; "" when libcrypto is missing.
std::string hmacSha256Hex(std::string_view key, std::string_view bytes);
// `count` bytes from OpenSSL's cryptographically secure generator; "" when it cannot give them.
std::string randomBytes(std::size_t count);

// Standard Base64 (RFC 4648), "=" padding, no line breaks.
std::string base64Encode(std::string_view bytes);
// White space is ignored; a character outside the alphabet, or a single symbol left over at the
// end, decodes to no bytes.
std::string base64Decode(std::string_view text);

// The cipher's statuses, with the platform's numbering.
enum class CipherStatus : std::int32_t {
    Success = 0,
    ParamError = -4300,
    BufferTooSmall = -4301,
    MemoryFailure = -4302,
    AlignmentError = -4303,
    DecodeError = -4304,
    Unimplemented = -4305,
};
// "PARAM ERROR", "BUFFER TOO SMALL", "MEMORY FAILURE", "ALIGNMENT", "DECODE ERROR", "UNIMPLEMENTED".
std::string cipherFailureText(CipherStatus status);

struct CipherResult {
    CipherStatus status = CipherStatus::Success;
    std::string bytes;  // the bytes the cipher produced
};

// Triple-DES (EDE3), ECB, PKCS#7 padding. `key` supplies the first 24 bytes of the key (a
// shorter key is a parameter error). More output than `outputCapacity` bytes is "buffer too
// small"; a deciphered text that is not whole blocks is an alignment error, a wrong padding (or
// no input at all) a decode error.
CipherResult tripleDesEcb(bool encrypt, std::string_view key, std::string_view input,
                          std::size_t outputCapacity = SIZE_MAX);

}  // namespace crypto
