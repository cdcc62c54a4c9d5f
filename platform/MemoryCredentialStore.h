#pragma once
// A credential store held in memory, for tests. It can be made unavailable to stand for a
// missing or locked keychain: then nothing is stored and nothing is found; or made to refuse
// writes while it answers reads, as a keyring whose "new keyring" prompt was dismissed; or made
// to hang, as a keyring on a bus whose Secret Service never answers: each call then blocks until
// interrupt(), after which every call fails at once.

#include <chrono>
#include <condition_variable>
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
    void interrupt() override;

    void setAvailable(bool available);
    void setRefusesWrites(bool refuses);
    void setHangs(bool hangs);
    // Calls blocked now (hanging, not yet interrupted).
    int blockedCalls() const;
    // Waits (up to `timeout`) until `count` calls are blocked.
    bool waitForBlockedCalls(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Every setSecret call so far, refused or not: how often a real keyring would have asked.
    int writeAttempts() const;
    // Every secret() call so far, answered or not.
    int readAttempts() const;
    // What it holds, by name.
    std::map<std::string, std::string> all() const;

private:
    // False when the call is to fail: interrupted, or hanging until interrupted. Holds the lock.
    bool answers(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::condition_variable interrupted_;
    mutable std::condition_variable blockedChanged_;
    std::map<std::string, std::string> secrets_;
    bool available_ = true;
    bool refusesWrites_ = false;
    bool hangs_ = false;
    bool interrupt_ = false;
    int blocked_ = 0;
    int writeAttempts_ = 0;
    int readAttempts_ = 0;
};

}  // namespace platform
