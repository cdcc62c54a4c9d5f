#include "service/crypto/Crypto.h"

#include "service/crypto/OpenSsl.h"

#include <vector>

namespace crypto {

namespace {

bool isAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

const unsigned char* bytesOf(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

}  // namespace

std::string base64Encode(std::string_view bytes) {
    const OpenSsl* api = openssl();
    if (bytes.empty() || api == nullptr) {
        return {};
    }
    // EVP_EncodeBlock writes no line breaks and a terminating NUL.
    std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
    const int written = api->EVP_EncodeBlock(out.data(), bytesOf(bytes.data()), static_cast<int>(bytes.size()));
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(written));
}

std::string base64Decode(std::string_view text) {
    // Keep only the symbols: white space and "=" carry no data. Anything else is not Base64.
    std::string symbols;
    symbols.reserve(text.size());
    for (char c : text) {
        if (isAlphabet(c)) {
            symbols.push_back(c);
        } else if (!isSpace(c) && c != '=') {
            return {};
        }
    }
    const std::size_t leftover = symbols.size() % 4;
    if (leftover == 1) {
        return {};  // a single symbol cannot hold a byte
    }
    const OpenSsl* api = openssl();
    if (symbols.empty() || api == nullptr) {
        return {};
    }
    const std::size_t pad = leftover == 0 ? 0 : 4 - leftover;
    symbols.append(pad, '=');
    std::vector<unsigned char> out(symbols.size() / 4 * 3);
    const int written = api->EVP_DecodeBlock(out.data(), bytesOf(symbols.data()), static_cast<int>(symbols.size()));
    if (written < 0) {
        return {};
    }
    // EVP_DecodeBlock counts the padded positions as zero bytes; drop them.
    const std::size_t length = static_cast<std::size_t>(written) - pad;
    return std::string(reinterpret_cast<const char*>(out.data()), length);
}

}  // namespace crypto
