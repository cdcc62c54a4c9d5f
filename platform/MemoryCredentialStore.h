#pragma once
// A credential store held in memory, for tests. It can be made unavailable to stand for a
// missing or locked keychain: then nothing is stored and nothing is found.

#include <map>
#include <mutex>

#include "platform/CredentialStore.h"

namespace platform {

class MemoryCredentialStore : public CredentialStore {
public:
    bool setSecret(const std::string& name, const std::string& secret) override;
    std::optional<std::string> secret(const std::string& name) override;
    bool removeSecret(const std::string& name) override;
    bool available() override;

    void setAvailable(bool available);

private:
    std::mutex mutex_;
    std::map<std::string, std::string> secrets_;
    bool available_ = true;
};

}  // namespace platform
