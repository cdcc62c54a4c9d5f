#pragma once
// Digests and the Triple-DES cipher in the forms the payment server expects: MD5 and SHA-1 as
// uppercase hexadecimal, Triple-DES (ECB, PKCS#7) as Base64. One object per process, owned by
// BackendManager.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

class Encryption {
public:
    // Key from the CipherKey build setting, salt from the EncryptionSalt build setting.
    Encryption();
    Encryption(std::string key, std::string salt);

    std::string md5(const std::string& text) const;   // 32 uppercase hex digits
    std::string SHA1(const std::string& text) const;  // 40 uppercase hex digits
    // action 0 enciphers (UTF-8 bytes in, Base64 out); 1 deciphers (Base64 in, ASCII out).
    // A cipher failure returns its failure text ("PARAM ERROR", ...).
    std::string doCipher(const std::string& text, std::uint32_t action) const;

    // Derived-key operations: they write the properties below and, for the first two, the key.
    void trippleDes(const std::string& text);
    void trippleDesAndPassword(const std::string& accountName, const std::optional<std::string>& password);
    void encrytionAndPassword(const std::string& accountName, const std::optional<std::string>& password);

    std::string username, password, passMd5, timeMd5, datasign, datasignData, account, accountInfor;
    std::optional<std::string> requestData;

private:
    std::string key_;
    std::string salt_;
};
