#pragma once
// A credential store held in memory, for tests that do not need the real keychain. It can be
// made unavailable to act like a locked or missing keychain.

#include <map>
#include <mutex>

#include "platform/CredentialStore.h"

namespace testsupport {

class MemoryCredentialStore : public platform::CredentialStore {
public:
    bool setSecret(const std::string& name, const std::string& secret) override {
        std::lock_guard lock(mutex_);
        if (!available_) return false;
        secrets_[name] = secret;
        return true;
    }
    std::optional<std::string> secret(const std::string& name) override {
        std::lock_guard lock(mutex_);
        auto it = secrets_.find(name);
        if (!available_ || it == secrets_.end()) return std::nullopt;
        return it->second;
    }
    bool removeSecret(const std::string& name) override {
        std::lock_guard lock(mutex_);
        if (!available_) return false;
        secrets_.erase(name);
        return true;
    }
    bool available() override {
        std::lock_guard lock(mutex_);
        return available_;
    }

    void setAvailable(bool available) {
        std::lock_guard lock(mutex_);
        available_ = available;
    }
    std::map<std::string, std::string> all() const {
        std::lock_guard lock(mutex_);
        return secrets_;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> secrets_;
    bool available_ = true;
};

}  // namespace testsupport
