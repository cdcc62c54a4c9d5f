#include "platform/MemoryCredentialStore.h"

namespace platform {

bool MemoryCredentialStore::setSecret(const std::string& name, const std::string& secret) {
    std::lock_guard lock(mutex_);
    ++writeAttempts_;
    if (!available_ || refusesWrites_) {
        return false;
    }
    secrets_[name] = secret;
    return true;
}

std::optional<std::string> MemoryCredentialStore::secret(const std::string& name) {
    std::lock_guard lock(mutex_);
    ++readAttempts_;
    if (!available_) {
        return std::nullopt;
    }
    const auto it = secrets_.find(name);
    return it == secrets_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

bool MemoryCredentialStore::removeSecret(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (!available_) {
        return false;
    }
    secrets_.erase(name);
    return true;
}

bool MemoryCredentialStore::available() {
    std::lock_guard lock(mutex_);
    return available_;
}

void MemoryCredentialStore::setAvailable(bool available) {
    std::lock_guard lock(mutex_);
    available_ = available;
}

void MemoryCredentialStore::setRefusesWrites(bool refuses) {
    std::lock_guard lock(mutex_);
    refusesWrites_ = refuses;
}

int MemoryCredentialStore::writeAttempts() const {
    std::lock_guard lock(mutex_);
    return writeAttempts_;
}

std::map<std::string, std::string> MemoryCredentialStore::all() const {
    std::lock_guard lock(mutex_);
    return secrets_;
}

int MemoryCredentialStore::readAttempts() const {
    std::lock_guard lock(mutex_);
    return readAttempts_;
}

}  // namespace platform
