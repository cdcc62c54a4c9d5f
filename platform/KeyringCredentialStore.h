#pragma once
// The remembered password's store: the Secret Service, looked for when a secret is first stored
// or read (not at start, where the D-Bus round trip would delay the first screen). The keyring is
// asked at most once per run: where none runs, or where it refuses a secret (no default collection
// and its "new keyring" prompt dismissed, a locked keyring), the log says so once and the keyring
// is left alone until the next start, so a login does not bring one prompt per secret. The callers
// keep what was refused in memory for the run; there is no plain-text fallback.

#include <memory>
#include <mutex>
#include <optional>

#include "platform/CredentialStore.h"

namespace platform {

class KeyringCredentialStore : public CredentialStore {
public:
    explicit KeyringCredentialStore(std::shared_ptr<CredentialStore> keyring);

    bool setSecret(const std::string& name, const std::string& secret) override;
    // After a refusal nothing is read either: an older run's value would be stale beside the
    // refused one.
    std::optional<std::string> secret(const std::string& name) override;
    // Forgetting still reaches the keyring: removing asks nothing, and a logout must not leave an
    // older run's password behind.
    bool removeSecret(const std::string& name) override;
    bool available() override;

private:
    std::shared_ptr<CredentialStore> keyring_;
    std::once_flag checked_;
    bool available_ = false;
    std::mutex mutex_;
    bool refused_ = false;
};

}  // namespace platform
