#include "service/crypto/Crypto.h"

#include "platform/bytes/Base64.h"

namespace crypto {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::string base64Encode(std::string_view bytes) { return platform::bytes::base64Encode(bytes); }

std::string base64Decode(std::string_view text) {
    // Keep only the symbols: white space and "=" carry no data. Anything else is not Base64.
    std::string symbols;
    symbols.reserve(text.size());
    for (char c : text) {
        if (kAlphabet.find(c) != std::string_view::npos) {
            symbols.push_back(c);
        } else if (!isSpace(c) && c != '=') {
            return {};
        }
    }
    // The bits of a last, partial group beyond its whole bytes carry nothing here: clear them, as
    // the strict decoder takes only the form an encoder writes.
    const unsigned dropped = static_cast<unsigned>(symbols.size() * 6 % 8);
    if (dropped != 0) {
        const auto value = static_cast<unsigned>(kAlphabet.find(symbols.back()));
        symbols.back() = kAlphabet[value & ~((1u << dropped) - 1)];
    }
    auto decoded = platform::bytes::base64Decode(symbols, platform::bytes::Base64Alphabet::Standard, false);
    return decoded ? std::move(decoded.value()) : std::string();
}

}  // namespace crypto
