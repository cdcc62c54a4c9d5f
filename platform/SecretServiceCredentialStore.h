#pragma once
// The credential store on the desktop's Secret Service (gnome-keyring, KWallet): each secret is
// an item of the default collection, found by this application's attributes. A locked or
// missing keyring reads as "not found" and refuses to store; there is no plain-text fallback.
// libsecret (and with it GLib's objects, GIO and D-Bus) is opened at the first call, not linked
// (platform/SharedLibrary.h); without it the keychain is unavailable and the log says why.

#include <memory>
#include <mutex>
#include <string>

#include "platform/CredentialStore.h"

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

    struct Library;  // libsecret's entry points

private:
    // Null (logged once) where libsecret cannot be opened.
    const Library* library();

    std::string application_;
    std::string libraryFile_;
    std::once_flag opened_;
    std::unique_ptr<const Library> library_;
};

}  // namespace platform
