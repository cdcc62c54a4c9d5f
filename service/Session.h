#pragma once
// The persisted login: settings keys, the remembered password in the protected credential store,
// the session values of a login response and the logout clean-up. Everything here runs on the
// main thread.
//
// "PasswordKey" and "SessionKey" authenticate the account on "/changepass", so they are kept in
// the credential store beside "Password" rather than in the plain settings. Where the credential
// store cannot keep them, they live in memory for the rest of the run and are never written in
// clear.

#include <functional>
#include <optional>
#include <string>

#include "service/Json.h"
#include "service/SettingsStore.h"

class BackendManager;

namespace platform {
class CredentialStore;
}

namespace session {

namespace key {
inline constexpr const char* FirstRun = "FirstRun";
inline constexpr const char* IsRememberLogin = "IsRememberLogin";
inline constexpr const char* AccountName = "AccountName";
inline constexpr const char* Password = "Password";  // credential store
inline constexpr const char* AccountID = "AccountID";
inline constexpr const char* PasswordKey = "PasswordKey";  // credential store
inline constexpr const char* SessionKey = "SessionKey";    // credential store
inline constexpr const char* Mscode = "mscode";
inline constexpr const char* AvatarAccount = "AvatarAccount";
inline constexpr const char* AccountTypeID = "AccountTypeID";
}  // namespace key

// A boolean setting: a missing key reads as false.
struct FlagSetting {
    const char* key;
    bool get(const SettingsStore& prefs) const { return prefs.boolForKey(key); }
    bool set(SettingsStore& prefs, bool value) const { return prefs.setBool(value, key); }
};

// A text setting: a missing key reads as no value; `text` gives "" in its place.
struct TextSetting {
    const char* key;
    std::optional<std::string> get(const SettingsStore& prefs) const { return prefs.stringForKey(key); }
    std::string text(const SettingsStore& prefs) const { return get(prefs).value_or(""); }
    bool set(SettingsStore& prefs, const std::optional<std::string>& value) const { return prefs.setString(value, key); }
};

// The plain settings a caller reads or writes, each with its type; the rest are written only by
// the functions below.
namespace setting {
inline constexpr FlagSetting firstRun{key::FirstRun};
inline constexpr FlagSetting isRememberLogin{key::IsRememberLogin};
inline constexpr TextSetting accountName{key::AccountName};
inline constexpr TextSetting accountID{key::AccountID};  // a number in decimal
inline constexpr TextSetting mscode{key::Mscode};
inline constexpr TextSetting avatarAccount{key::AvatarAccount};
}  // namespace setting

// The credential store of the current environment (may be null on a device without one).
platform::CredentialStore* defaultCredentials();

// The session fields that requests send, as texts (an AccountID number in decimal).
struct Fields {
    std::optional<std::string> accountID, passwordKey, sessionKey, mscode;
};

// The fields as persisted ("AccountName" is not among them: it is loaded only after a login).
Fields load(const SettingsStore& prefs, platform::CredentialStore* credentials);

// Stores the session values of a login response: "Avatar" (a null keeps the stored picture,
// a missing one removes it), then "AccountID", "PasswordKey", "SessionKey" and "mscode"; a
// missing or null value removes its key. Returns the fields as stored, with a secret the
// credential store refused taken from the response. A response that is not an object stores
// nothing.
Fields storeLoginResponse(SettingsStore& prefs, platform::CredentialStore* credentials, const JSON& response);

// After a successful login: "AccountName" in the settings, "Password" in the credential store.
// Returns false when the credential store could not keep the password (nothing is written in clear).
bool storeLogin(SettingsStore& prefs, platform::CredentialStore* credentials, const std::string& accountName,
                const std::string& password);
// What a successful "/login" leaves behind: storeLogin, "IsRememberLogin" turned off where the
// password could not be kept, then the response's session values taken in by `backend`. The
// login flag and what the screen shows next are the caller's.
struct LoginStored {
    bool passwordKept;
    bool askedToRemember;  // "IsRememberLogin" as it was before the login
};
LoginStored loginSucceeded(BackendManager& backend, SettingsStore& prefs, platform::CredentialStore* credentials,
                           const std::string& accountName, const std::string& password, const JSON& response);
std::optional<std::string> storedPassword(platform::CredentialStore* credentials);
// Reads what an earlier run remembered (in the background where the store is a keyring); `loaded`
// then runs on the main queue, after which storedPassword() answers. Without a store, at once.
void loadRemembered(platform::CredentialStore* credentials, std::function<void()> loaded);
// When "IsRememberLogin" is on, has the credential store keep the login's secrets for the next
// run; `kept` (main queue) says whether it could. Nothing is asked, and `kept` not called, when
// the login is not to be remembered.
void rememberLogin(const SettingsStore& prefs, platform::CredentialStore* credentials,
                   std::function<void(bool kept)> kept);
// After the password of `accountName` changed: a password remembered for that account becomes
// `password`. Nothing is stored when none was remembered or it belongs to another account.
void replaceRememberedPassword(const SettingsStore& prefs, platform::CredentialStore* credentials,
                               const std::string& accountName, const std::string& password);
// A remembered password the server refused is no use to the next automatic login.
void forgetPassword(platform::CredentialStore* credentials);

// Logout: "IsRememberLogin" false; "AccountName", "Password", "AccountID", "PasswordKey",
// "SessionKey", "AccountTypeID" and "AvatarAccount" removed. "FirstRun" and "mscode" stay.
// The in-memory login flag is the caller's (AppDelegate).
void clearLoginData(SettingsStore& prefs, platform::CredentialStore* credentials);

}  // namespace session
