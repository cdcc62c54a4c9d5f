/*
 * Keeps secrets in a map and imitates a keyring's faults through flags, all under one mutex.
 * Reads, writes and removals first pass through answers(), which can block the caller until
 * interrupt() is called from another thread.
 */
#include "platform/MemoryCredentialStore.h"

namespace platform {

bool MemoryCredentialStore::answers(std::unique_lock<std::mutex>& lock) {
    if (hangs_ && !interrupt_) {
        ++blocked_;
        blockedChanged_.notify_all();
        // The wait gives up the mutex, so other threads can still read the counters and call
        // interrupt(). Only interrupt_ ends it: setHangs(false) does not release a call that is
        // already blocked.
        interrupted_.wait(lock, [this] { return interrupt_; });
        --blocked_;
        blockedChanged_.notify_all();
    }
    return !interrupt_;
}

bool MemoryCredentialStore::setSecret(const std::string& name, const std::string& secret) {
    std::unique_lock lock(mutex_);
    ++writeAttempts_;
    // answers() comes first, so the other flags are read after any wait and a change made
    // meanwhile counts.
    if (!answers(lock) || !available_ || refusesWrites_) {
        return false;
    }
    secrets_[name] = secret;
    return true;
}

std::optional<std::string> MemoryCredentialStore::secret(const std::string& name) {
    std::unique_lock lock(mutex_);
    ++readAttempts_;
    if (!answers(lock) || !available_) {
        return std::nullopt;
    }
    const auto it = secrets_.find(name);
    return it == secrets_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

bool MemoryCredentialStore::removeSecret(const std::string& name) {
    std::unique_lock lock(mutex_);
    if (!answers(lock) || !available_) {
        return false;
    }
    // Erasing a name that is not held still counts as success.
    secrets_.erase(name);
    return true;
}

bool MemoryCredentialStore::available() {
    std::lock_guard lock(mutex_);
    return available_ && !interrupt_;
}

void MemoryCredentialStore::interrupt() {
    {
        std::lock_guard lock(mutex_);
        interrupt_ = true;
    }
    interrupted_.notify_all();
}

void MemoryCredentialStore::setAvailable(bool available) {
    std::lock_guard lock(mutex_);
    available_ = available;
}

void MemoryCredentialStore::setRefusesWrites(bool refuses) {
    std::lock_guard lock(mutex_);
    refusesWrites_ = refuses;
}

void MemoryCredentialStore::setHangs(bool hangs) {
    std::lock_guard lock(mutex_);
    hangs_ = hangs;
}

int MemoryCredentialStore::blockedCalls() const {
    std::lock_guard lock(mutex_);
    return blocked_;
}

bool MemoryCredentialStore::waitForBlockedCalls(int count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The count must match exactly, so 0 waits until every blocked call has left; answers()
    // therefore signals on the way out too.
    return blockedChanged_.wait_for(lock, timeout, [&] { return blocked_ == count; });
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
