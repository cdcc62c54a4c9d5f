#pragma once
// A credential store held in memory, for tests. It can be made unavailable to stand for a
// missing or locked keychain: then nothing is stored and nothing is found; or made to refuse
// writes while it answers reads, as a keyring whose "new keyring" prompt was dismissed.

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
    void setRefusesWrites(bool refuses);
    // Every setSecret call so far, refused or not: how often a real keyring would have asked.
    int writeAttempts() const;
    // Every secret() call so far, answered or not.
    int readAttempts() const;
    // What it holds, by name.
    std::map<std::string, std::string> all() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> secrets_;
    bool available_ = true;
    bool refusesWrites_ = false;
    int writeAttempts_ = 0;
    int readAttempts_ = 0;
};

}  // namespace platform
