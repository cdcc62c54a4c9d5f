#pragma once
// The protected credential store (the desktop's keychain). Secrets never fall back to plain text:
// a store that cannot keep a secret says so.

#include <functional>
#include <optional>
#include <string>

namespace platform {

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // False when the secret could not be stored (no keychain, locked, refused).
    virtual bool setSecret(const std::string& name, const std::string& secret) = 0;
    // No value when missing, locked or unavailable.
    virtual std::optional<std::string> secret(const std::string& name) = 0;
    virtual bool removeSecret(const std::string& name) = 0;
    virtual bool available() = 0;

    // A store whose keychain answers slowly or not at all (a keyring over D-Bus) holds the run's
    // secrets in memory and reaches its keychain only through these two, in the background, so
    // that nothing on the main thread waits for it. `loaded` runs on the main queue once secret()
    // answers with what an earlier run kept (before load() returns where it already does);
    // `kept` once what the store holds is kept (true) or could not be (false). A store that
    // keeps each secret at once answers both at once.
    virtual void load(std::function<void()> loaded);
    virtual void keep(std::function<void(bool kept)> kept);
    // Ends a call blocked in another thread; it and every later call fail without waiting.
    virtual void interrupt() {}
};

}  // namespace platform
