#pragma once
// The credential store on the desktop's Secret Service (gnome-keyring, KWallet): each secret is
// an item of the default collection, found by this application's attributes. A locked or
// missing keyring reads as "not found" and refuses to store; there is no plain-text fallback.
// libsecret (and with it GLib's objects, GIO and D-Bus) is opened at the first call, not linked
// (platform/SharedLibrary.h); without it the keychain is unavailable and the log says why.
// A call that failed (no bus, no answer, a refusal) makes available() false for good without
// asking again; interrupt() ends a call blocked on the bus, from any thread.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/CredentialStore.h"

struct _GError;  // GLib's error, the argument of failedWith

namespace platform {

class SecretServiceCredentialStore : public CredentialStore {
public:
    static constexpr const char* kLibraryFile = "libsecret-1.so.0";

    // `application` keeps this application's items apart from others' (tests use their own);
    // `libraryFile` is the libsecret to open (tests name one that is missing).
    explicit SecretServiceCredentialStore(std::string application = "farepay",
                                          std::string libraryFile = kLibraryFile);
    ~SecretServiceCredentialStore() override;

    bool setSecret(const std::string& name, const std::string& secret) override;
    std::optional<std::string> secret(const std::string& name) override;
    bool removeSecret(const std::string& name) override;
    bool available() override;
    void interrupt() override;

    struct Library;  // libsecret's entry points

private:
    // Null (logged once) where libsecret cannot be opened, and once a call failed.
    const Library* library();
    // Logs and frees `error`; a failure makes the store unavailable for good.
    bool failedWith(::_GError* error, const char* what);

    std::string application_;
    std::string libraryFile_;
    std::once_flag opened_;
    std::unique_ptr<const Library> library_;
    struct Cancellable;
    std::mutex cancelMutex_;                     // cancellable_ between its making and interrupt()
    std::unique_ptr<Cancellable> cancellable_;  // made with library_
    std::atomic<bool> failed_{false};
    std::atomic<bool> interrupted_{false};
};

}  // namespace platform
