#pragma once
// The remembered password's store: the Secret Service, looked for when a password is first
// stored or read (not at start, where the D-Bus round trip would delay the first screen). Where
// none runs the log says so once and nothing is kept: there is no plain-text fallback.

#include <memory>
#include <mutex>
#include <optional>

#include "platform/CredentialStore.h"

namespace desktop {

class KeyringCredentialStore : public platform::CredentialStore {
public:
    explicit KeyringCredentialStore(std::shared_ptr<platform::CredentialStore> keyring);

    bool setSecret(const std::string& name, const std::string& secret) override;
    std::optional<std::string> secret(const std::string& name) override;
    bool removeSecret(const std::string& name) override;
    bool available() override;

private:
    std::shared_ptr<platform::CredentialStore> keyring_;
    std::once_flag checked_;
    bool available_ = false;
};

}  // namespace desktop
