#include "platform/KeyringCredentialStore.h"

#include "platform/Log.h"

namespace platform {

KeyringCredentialStore::KeyringCredentialStore(std::shared_ptr<CredentialStore> keyring)
    : keyring_(std::move(keyring)) {}

bool KeyringCredentialStore::available() {
    std::call_once(checked_, [this] {
        available_ = keyring_ && keyring_->available();
        if (!available_) log("no Secret Service running: a remembered login will not keep its password");
    });
    return available_;
}

bool KeyringCredentialStore::setSecret(const std::string& name, const std::string& secret) {
    if (!available()) return false;
    // One write at a time, so two threads cannot both meet the keyring's prompt.
    std::lock_guard lock(mutex_);
    if (refused_) return false;
    if (keyring_->setSecret(name, secret)) return true;
    refused_ = true;
    log("the keyring did not keep a secret: secrets stay in memory until the application quits, "
        "and the keyring is not asked again");
    return false;
}

std::optional<std::string> KeyringCredentialStore::secret(const std::string& name) {
    if (!available()) return std::nullopt;
    {
        std::lock_guard lock(mutex_);
        if (refused_) return std::nullopt;
    }
    return keyring_->secret(name);
}

bool KeyringCredentialStore::removeSecret(const std::string& name) {
    return available() && keyring_->removeSecret(name);
}

}  // namespace platform
