#pragma once
// The credential store on the desktop's Secret Service (gnome-keyring, KWallet): each secret is
// an item of the default collection, found by this application's attributes. A locked or
// missing keyring reads as "not found" and refuses to store; there is no plain-text fallback.

#include <string>

#include "platform/CredentialStore.h"

namespace platform {

class SecretServiceCredentialStore : public CredentialStore {
public:
    // `application` keeps this application's items apart from others' (tests use their own).
    explicit SecretServiceCredentialStore(std::string application = "farepay");

    bool setSecret(const std::string& name, const std::string& secret) override;
    std::optional<std::string> secret(const std::string& name) override;
    bool removeSecret(const std::string& name) override;
    bool available() override;

private:
    std::string application_;
};

}  // namespace platform
