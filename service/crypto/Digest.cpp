/*
 * Computes digests, MACs and random bytes through the function table that openssl() loads on first
 * use. Failures come back as an empty string, which a successful digest or MAC cannot be, so
 * callers can test for it.
 */
#include "service/crypto/Crypto.h"

#include "service/crypto/OpenSsl.h"

#include <climits>

namespace crypto {

namespace {

std::string hexUpper(const unsigned char* bytes, unsigned int length) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(std::size_t{length} * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, with leading zeros kept: 0x0A gives "0A".
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0F]);
    }
    return out;
}

// `algorithm` names a slot of the table, not a function. It is read only after the null check, so
// callers can pass it before libcrypto is loaded.
std::string digestHex(const EVP_MD* (*OpenSsl::*algorithm)(), std::string_view bytes) {
    const OpenSsl* api = openssl();
    if (api == nullptr) {
        return {};
    }
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (api->EVP_Digest(bytes.data(), bytes.size(), out, &length, (api->*algorithm)(), nullptr) != 1) {
        return {};  // only on allocation failure inside OpenSSL
    }
    return hexUpper(out, length);
}

}  // namespace

std::string md5Hex(std::string_view bytes) { return digestHex(&OpenSsl::EVP_md5, bytes); }

std::string sha1Hex(std::string_view bytes) { return digestHex(&OpenSsl::EVP_sha1, bytes); }

std::string hmacSha256Hex(std::string_view key, std::string_view bytes) {
    const OpenSsl* api = openssl();
    // HMAC takes the key's length as an int; a longer key is refused because the cast below would
    // change its length.
    if (api == nullptr || key.size() > static_cast<std::size_t>(INT_MAX)) {
        return {};
    }
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (api->HMAC(api->EVP_sha256(), key.data(), static_cast<int>(key.size()),
                  reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out, &length) == nullptr) {
        return {};
    }
    return hexUpper(out, length);
}

std::string randomBytes(std::size_t count) {
    const OpenSsl* api = openssl();
    // RAND_bytes counts in int too. A count of 0 also gives "", so there an empty result does not
    // mean failure.
    if (api == nullptr || count > static_cast<std::size_t>(INT_MAX)) {
        return {};
    }
    std::string out(count, '\0');
    if (api->RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
        return {};
    }
    return out;
}

}  // namespace crypto
