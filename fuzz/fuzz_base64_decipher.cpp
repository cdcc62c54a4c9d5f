// Base64 decoding and the deciphering of Encryption::doCipher (action 1) on any text, against a
// plain model of the decoding rule, plus the round trips the server relies on.

#include <cstdlib>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "service/Encryption.h"
#include "service/crypto/Crypto.h"

namespace {

// White space and "=" are skipped; any other non-alphabet character, or one symbol left over,
// gives no bytes; leftover bits of a partial group are dropped.
std::string modelDecode(std::string_view text) {
    static const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    std::size_t symbols = 0;
    for (char c : text) {
        const auto index = alphabet.find(c);
        if (index == std::string_view::npos) {
            if (std::string_view(" \t\n\r\f\v=").find(c) == std::string_view::npos) return {};
            continue;
        }
        ++symbols;
        bits = (bits << 6) | static_cast<unsigned>(index);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    if (symbols % 4 == 1) return {};
    return out;
}

bool isFailureText(const std::string& s) {
    for (auto status : {crypto::CipherStatus::ParamError, crypto::CipherStatus::BufferTooSmall,
                        crypto::CipherStatus::MemoryFailure, crypto::CipherStatus::AlignmentError,
                        crypto::CipherStatus::DecodeError, crypto::CipherStatus::Unimplemented}) {
        if (s == crypto::cipherFailureText(status)) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const std::string decoded = crypto::base64Decode(text);
    FUZZ_CHECK(decoded == modelDecode(text));
    FUZZ_CHECK(crypto::base64Decode(crypto::base64Encode(text)) == text);

    static const Encryption encryption("7f3a9c2e5b8d1f4a6c0e9b2d5f8a1c3e", "k7q2xm");
    const std::string plain = encryption.doCipher(text, 1);
    // Either a failure text, or the deciphered bytes read as ASCII (anything else replaced).
    if (!isFailureText(plain)) {
        const auto raw = crypto::tripleDesEcb(false, "7f3a9c2e5b8d1f4a6c0e9b2d", decoded);
        FUZZ_CHECK(raw.status == crypto::CipherStatus::Success);
        std::size_t i = 0;
        for (unsigned char c : raw.bytes) {
            if (c < 0x80) {
                FUZZ_CHECK(i < plain.size() && static_cast<unsigned char>(plain[i]) == c);
                ++i;
            } else {
                FUZZ_CHECK(plain.compare(i, 3, "\xEF\xBF\xBD") == 0);
                i += 3;
            }
        }
        FUZZ_CHECK(i == plain.size());
    }

    // Enciphering then deciphering gives back an ASCII text.
    std::string ascii;
    for (unsigned char c : text) ascii.push_back(static_cast<char>(c & 0x7F));
    const std::string cipherText = encryption.doCipher(ascii, 0);
    FUZZ_CHECK(cipherText.size() == ((ascii.size() / 8 + 1) * 8 + 2) / 3 * 4);
    FUZZ_CHECK(encryption.doCipher(cipherText, 1) == ascii);
    return 0;
}
