#include "service/Encryption.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "platform/Environment.h"
#include "service/BuildSettings.h"
#include "service/InputRules.h"
#include "service/crypto/Crypto.h"

namespace {

// Texts are handed to the digests as C strings, so the digest covers the bytes before the first
// NUL; callers and the server agree on that form.
std::string_view upToNul(const std::string& text) {
    const auto nul = text.find('\0');
    return nul == std::string::npos ? std::string_view(text) : std::string_view(text).substr(0, nul);
}

std::string lowered(const std::string& text) {
    std::string out;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

// Deciphered bytes are read as ASCII; a byte outside ASCII becomes U+FFFD so the result is always
// valid UTF-8 for the JSON it may end up in.
std::string asciiText(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) < 0x80) {
            out.push_back(c);
        } else {
            out += "\xEF\xBF\xBD";
        }
    }
    return out;
}

}  // namespace

Encryption::Encryption() : Encryption(buildsettings::CipherKey, buildsettings::EncryptionSalt) {}

Encryption::Encryption(std::string key, std::string salt) : key_(std::move(key)), salt_(std::move(salt)) {}

std::string Encryption::md5(const std::string& text) const { return crypto::md5Hex(upToNul(text)); }

std::string Encryption::SHA1(const std::string& text) const { return crypto::sha1Hex(upToNul(text)); }

std::string Encryption::doCipher(const std::string& text, std::uint32_t action) const {
    const bool decipher = action == 1;
    const std::string input = decipher ? crypto::base64Decode(text) : text;
    // The output buffer is one block longer than the whole blocks of the input.
    const std::size_t capacity = (input.size() / 8 + 1) * 8;
    // Only the first 24 bytes of the key text are the Triple-DES key.
    const std::string_view key = std::string_view(key_).substr(0, 24);
    const crypto::CipherResult result = crypto::tripleDesEcb(!decipher, key, input, capacity);
    if (result.status != crypto::CipherStatus::Success) {
        return crypto::cipherFailureText(result.status);
    }
    return decipher ? asciiText(result.bytes) : crypto::base64Encode(result.bytes);
}

void Encryption::trippleDes(const std::string& text) {
    datasignData = lowered(SHA1(text));
    key_ = datasignData.substr(0, 24);
    requestData = doCipher(text, 0);
}

void Encryption::trippleDesAndPassword(const std::string& accountName, const std::optional<std::string>& pass) {
    username = accountName;
    password = pass.value_or("");
    passMd5 = lowered(md5(password));
    const std::string base = lowered(accountName + " " + passMd5);
    datasign = SHA1(base);
    key_ = lowered(datasign.substr(0, 24));
    accountInfor = doCipher(base, 0);
}

void Encryption::encrytionAndPassword(const std::string& accountName, const std::optional<std::string>& pass) {
    username = accountName;
    password = pass.value_or("");
    passMd5 = lowered(md5(password));
    timeMd5 = lowered(md5(InputRules::dateString(platform::wallNow(), "dd mm:hh:ss ms")));
    const std::string joined = accountName + passMd5 + timeMd5 + salt_;
    datasign = lowered(SHA1(lowered(md5(joined))));
}
