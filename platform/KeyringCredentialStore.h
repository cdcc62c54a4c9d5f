#pragma once
// The remembered login's store over a keyring that may answer slowly, never, or with a prompt
// (the Secret Service on D-Bus). The run's secrets live in memory; the keyring is reached only
// from a worker thread of its own, so no call on the main thread ever waits for it:
// - load(): one look-up per run, of one keyring item that holds every secret of the login;
// - keep(): one store of that item per call (the login screen calls it once the tab bar is up,
//   and only when the login is to be remembered);
// - removeSecret(): the item is cleared (asks nothing, so a logout leaves no password behind).
// The first failure of the keyring (no bus, no answer within the look-up's deadline, a dismissed
// prompt, a refusal) is logged once and ends its use for the run: later look-ups and stores are
// answered without asking it, and the secrets stay in memory. A locked or empty keyring is not a
// failure: it holds nothing, and the next store may unlock it.
// Main thread only, except for the worker's own calls. Made with std::make_shared (answers reach
// it through a weak reference).

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/CredentialStore.h"
#include "platform/MainQueue.h"

namespace platform {

class SerialQueue;

class KeyringCredentialStore : public CredentialStore, public std::enable_shared_from_this<KeyringCredentialStore> {
public:
    // The keyring item that holds the login's secrets; a text that is not their encoding is a
    // password kept alone by an older version.
    static constexpr const char* kItem = "Password";
    static constexpr std::chrono::seconds kLookupDeadline{5};

    // `lookupDeadline`: how long the look-up may stay unanswered (a local keyring answers in
    // milliseconds; a bus whose service never answers holds a call for 25 s).
    explicit KeyringCredentialStore(std::shared_ptr<CredentialStore> keyring, Duration lookupDeadline = kLookupDeadline);
    ~KeyringCredentialStore() override;  // interrupts a blocked call, then joins the worker

    bool setSecret(const std::string& name, const std::string& secret) override;
    std::optional<std::string> secret(const std::string& name) override;
    bool removeSecret(const std::string& name) override;
    // False once the keyring failed this run; asks nothing.
    bool available() override;
    void load(std::function<void()> loaded) override;
    void keep(std::function<void(bool kept)> kept) override;
    void interrupt() override;

    // The item's text for a set of secrets, and back (a text not of this form: {kItem: text}).
    static std::string encode(const std::map<std::string, std::string>& secrets);
    static std::map<std::string, std::string> decode(const std::string& text);

private:
    enum class Stage { NotAsked, Asking, Answered };

    // Runs `call` on the worker unless the keyring already failed; `answer(ok)` then runs on the
    // main queue (not at all once this store is gone).
    void ask(std::function<bool(CredentialStore&)> call, std::function<void(bool ok)> answer);
    void fail(const std::string& why);
    void answered(bool ok, const std::optional<std::string>& item);

    std::shared_ptr<CredentialStore> keyring_;
    const Duration deadline_;
    std::shared_ptr<std::atomic<bool>> broken_ = std::make_shared<std::atomic<bool>>(false);  // worker and main
    std::shared_ptr<std::atomic<int>> pending_ = std::make_shared<std::atomic<int>>(0);      // calls queued or running
    std::unique_ptr<SerialQueue> worker_;  // made at the first call that needs the keyring

    std::map<std::string, std::string> values_;
    std::map<std::string, bool> changed_;  // set (true) or removed this run: wins over what loading finds
    Stage stage_ = Stage::NotAsked;
    std::vector<std::function<void()>> waiting_;
    bool failureLogged_ = false;
    bool lookupTimedOut_ = false;
    bool lastAskIsClear_ = false;
};

}  // namespace platform
