/*
 * Forwards each password call to the wrapped store once a single availability check has passed;
 * that check runs on the first call, is logged when it fails and holds for the object's lifetime.
 */
#include "desktop/KeyringCredentialStore.h"

#include "platform/Log.h"

namespace desktop {

KeyringCredentialStore::KeyringCredentialStore(std::shared_ptr<platform::CredentialStore> keyring)
    : keyring_(std::move(keyring)) {}

bool KeyringCredentialStore::available() {
    std::call_once(checked_, [this] {
        // A null keyring counts as unavailable, so the calls below never dereference it.
        available_ = keyring_ && keyring_->available();
        if (!available_) platform::log("no Secret Service running: a remembered login will not keep its password");
    });
    return available_;
}

bool KeyringCredentialStore::setSecret(const std::string& name, const std::string& secret) {
    return available() && keyring_->setSecret(name, secret);
}

std::optional<std::string> KeyringCredentialStore::secret(const std::string& name) {
    if (!available()) return std::nullopt;
    return keyring_->secret(name);
}

bool KeyringCredentialStore::removeSecret(const std::string& name) {
    return available() && keyring_->removeSecret(name);
}

}  // namespace desktop
