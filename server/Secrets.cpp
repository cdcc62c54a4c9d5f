/*
 * Draws random values from OpenSSL and turns secrets into hex text that can be stored and compared
 * later. A password digest carries its own iteration count and salt, so checking one parses the
 * stored text, repeats the derivation with those values and compares the hex. A failed OpenSSL
 * call throws instead of yielding an empty or predictable value.
 */
#include "server/Secrets.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace sandbox {

namespace {

// Applies to new digests only: stored ones are checked with the count written in them.
constexpr int kIterations = 20000;
// Gives 64 hex characters. Another size would make every stored password digest fail the length
// comparison.
constexpr std::size_t kHashBytes = 32;

std::string hex(const unsigned char* data, std::size_t n) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::vector<unsigned char> randomBytes(std::size_t n) {
    std::vector<unsigned char> bytes(n);
    if (RAND_bytes(bytes.data(), static_cast<int>(n)) != 1) throw std::runtime_error("RAND_bytes failed");
    return bytes;
}

// The salt goes in as the bytes of its text, so the 32 hex characters from randomHex(16) are used
// as they stand, not decoded to 16 bytes.
std::string pbkdf2(std::string_view secret, std::string_view salt, int iterations) {
    unsigned char out[kHashBytes];
    if (PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), sizeof out, out) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return hex(out, sizeof out);
}

}  // namespace

std::string randomHex(std::size_t bytes) {
    auto b = randomBytes(bytes);
    return hex(b.data(), b.size());
}

std::string randomDigits(std::size_t count) {
    std::string out;
    while (out.size() < count) {
        for (unsigned char b : randomBytes(count)) {
            // 250 is 25 times 10, so each digit has exactly 25 byte values: 137 gives '7', while
            // 252 is dropped and the outer loop draws again if digits are still short.
            if (b < 250 && out.size() < count) out += static_cast<char>('0' + b % 10);  // no modulo bias
        }
    }
    return out;
}

std::string passwordDigest(std::string_view secret) {
    std::string salt = randomHex(16);
    return "pbkdf2-sha256$" + std::to_string(kIterations) + "$" + salt + "$" + pbkdf2(secret, salt, kIterations);
}

bool passwordMatches(std::string_view digest, std::string_view secret) {
    constexpr std::string_view prefix = "pbkdf2-sha256$";
    if (digest.substr(0, prefix.size()) != prefix) return false;
    digest.remove_prefix(prefix.size());
    auto d1 = digest.find('$');
    if (d1 == std::string_view::npos) return false;
    auto d2 = digest.find('$', d1 + 1);
    if (d2 == std::string_view::npos) return false;
    int iterations = 0;
    for (char c : digest.substr(0, d1)) {
        // The bound is tested before the multiplication, so the count can't pass 100,000,009 and
        // fits an int. An empty count stays 0 and is refused below.
        if (c < '0' || c > '9' || iterations > 10'000'000) return false;
        iterations = iterations * 10 + (c - '0');
    }
    if (iterations <= 0) return false;
    auto salt = digest.substr(d1 + 1, d2 - d1 - 1);
    return constantTimeEqual(pbkdf2(secret, salt, iterations), digest.substr(d2 + 1));
}

std::string tokenDigest(std::string_view token) {
    // Fetched once: the implicit fetch behind EVP_sha256() takes a global lock on every call.
    static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // No salt here: equal tokens must give equal digests for the result to work as a lookup key.
    if (!sha256 || EVP_Digest(token.data(), token.size(), out, &n, sha256, nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return hex(out, n);
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
    // Lengths are compared first, so a length mismatch returns early; only the contents are
    // compared in constant time.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool isHex(std::string_view text, std::size_t length, bool uppercase) {
    if (text.size() != length) return false;
    for (char c : text) {
        bool digit = c >= '0' && c <= '9';
        // Only the requested case passes, so mixed-case text fails either way.
        bool letter = uppercase ? (c >= 'A' && c <= 'F') : (c >= 'a' && c <= 'f');
        if (!digit && !letter) return false;
    }
    return true;
}

std::string upperHex(std::string_view hex) {
    std::string out(hex);
    for (auto& c : out)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace sandbox
