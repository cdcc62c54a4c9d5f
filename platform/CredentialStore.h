#pragma once
// The protected credential store (the desktop's keychain). Secrets never fall back to plain text:
// a store that cannot keep a secret says so.

#include <optional>
#include <string>

namespace platform {

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // False when the secret could not be stored (no keychain, locked, refused).
    virtual bool setSecret(const std::string& name, const std::string& secret) = 0;
    // No value when missing, locked or unavailable.
    virtual std::optional<std::string> secret(const std::string& name) = 0;
    virtual bool removeSecret(const std::string& name) = 0;
    virtual bool available() = 0;
};

}  // namespace platform
