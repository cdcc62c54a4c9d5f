/*
 * Moves login state between a server response, the plain settings and the credential store,
 * choosing which of the two stores holds each value. After a login, loginSucceeded saves the name
 * and password and then hands the response to the backend. storeLoginResponse splits a response,
 * sending its two keys to the credential store and the other values to the settings; load reads
 * the same four fields back. rememberLogin obeys the flag that loginSucceeded may turn off, so it
 * has to come after it. A null credential store is accepted throughout, and then no secret is
 * stored.
 */
#include "service/Session.h"

#include "platform/CredentialStore.h"
#include "platform/Environment.h"
#include "platform/Log.h"
#include "service/BackendManager.h"

namespace session {

namespace {

// A value of a response as the settings store types it; no value for a null.
std::optional<SettingsStore::Value> storable(const JSON& v) {
    switch (v.type()) {
        case JSON::value_t::null:
        case JSON::value_t::discarded:
            return std::nullopt;
        case JSON::value_t::boolean:
            return SettingsStore::Value{v.get<bool>()};
        case JSON::value_t::number_integer:
            return SettingsStore::Value{v.get<std::int64_t>()};
        // The parser types non-negative integers as unsigned, so an ordinary ID arrives here. Up
        // to 9223372036854775807 it is stored as an integer; one more no longer fits the signed
        // type and becomes a double, which may lose digits.
        case JSON::value_t::number_unsigned: {
            const auto u = v.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(INT64_MAX)) return SettingsStore::Value{static_cast<std::int64_t>(u)};
            return SettingsStore::Value{v.get<double>()};
        }
        case JSON::value_t::number_float:
            return SettingsStore::Value{v.get<double>()};
        case JSON::value_t::string:
            return SettingsStore::Value{v.get<std::string>()};
        default:
            // Arrays and objects are kept as compact JSON text. The replace handler keeps dump
            // from throwing on a string that is not valid UTF-8.
            return SettingsStore::Value{v.dump(-1, ' ', false, JSON::error_handler_t::replace)};
    }
}

std::optional<SettingsStore::Value> member(const JSON& response, const char* name) {
    auto it = response.find(name);
    if (it == response.end()) return std::nullopt;
    return storable(*it);
}

// Secrets are stored as text only, so other types are converted here: 42 becomes "42" and true
// becomes "1". A boolean read through SettingsStore::stringForKey would give no value instead.
std::optional<std::string> asText(const std::optional<SettingsStore::Value>& v) {
    if (!v) return std::nullopt;
    if (auto s = std::get_if<std::string>(&*v)) return *s;
    if (auto i = std::get_if<std::int64_t>(&*v)) return std::to_string(*i);
    if (auto b = std::get_if<bool>(&*v)) return std::string(*b ? "1" : "0");
    return JSON(std::get<double>(*v)).dump();
}

std::optional<std::string> secret(platform::CredentialStore* credentials, const char* name) {
    if (!credentials) return std::nullopt;
    return credentials->secret(name);
}

// Stores or removes a secret; returns it as it will read back (the response's value when the
// store refused it).
std::optional<std::string> putSecret(platform::CredentialStore* credentials, const char* name,
                                     const std::optional<std::string>& value) {
    if (!value) {
        if (credentials) credentials->removeSecret(name);
        return std::nullopt;
    }
    // The secret is read back, so the caller holds what a later load will see. If the write or the
    // read fails, the response's own value serves for this run.
    if (credentials && credentials->setSecret(name, *value)) {
        if (auto stored = credentials->secret(name)) return stored;
    }
    return value;
}

}  // namespace

platform::CredentialStore* defaultCredentials() { return platform::environment().credentials.get(); }

Fields load(const SettingsStore& prefs, platform::CredentialStore* credentials) {
    Fields f;
    f.accountID = setting::accountID.get(prefs);
    f.passwordKey = secret(credentials, key::PasswordKey);
    f.sessionKey = secret(credentials, key::SessionKey);
    f.mscode = setting::mscode.get(prefs);
    return f;
}

Fields storeLoginResponse(SettingsStore& prefs, platform::CredentialStore* credentials, const JSON& response) {
    if (!response.is_object()) return load(prefs, credentials);

    // Looked up directly because member() gives no value for both a missing and a null entry, and
    // here only a missing one may remove the picture.
    auto avatar = response.find("Avatar");
    if (avatar == response.end()) prefs.removeObjectForKey(key::AvatarAccount);
    else if (!avatar->is_null()) prefs.setObject(storable(*avatar), key::AvatarAccount);

    Fields f;
    // setObject removes the key when given no value, so a field absent from the response does not
    // leave the previous login's value behind.
    prefs.setObject(member(response, "AccountID"), key::AccountID);
    f.passwordKey = putSecret(credentials, key::PasswordKey, asText(member(response, "PasswordKey")));
    f.sessionKey = putSecret(credentials, key::SessionKey, asText(member(response, "SessionKey")));
    prefs.setObject(member(response, "mscode"), key::Mscode);

    // Read back through the settings to get text whatever type was stored: a numeric AccountID of
    // 12345 comes out as "12345".
    f.accountID = setting::accountID.get(prefs);
    f.mscode = setting::mscode.get(prefs);
    return f;
}

bool storeLogin(SettingsStore& prefs, platform::CredentialStore* credentials, const std::string& accountName,
                const std::string& password) {
    // The name is written even if the password is then refused; the result speaks for the password
    // alone.
    setting::accountName.set(prefs, accountName);
    return credentials && credentials->setSecret(key::Password, password);
}

LoginStored loginSucceeded(BackendManager& backend, SettingsStore& prefs, platform::CredentialStore* credentials,
                           const std::string& accountName, const std::string& password, const JSON& response) {
    // The password goes to the credential store only; where it cannot be kept it is not
    // remembered at all.
    LoginStored stored{storeLogin(prefs, credentials, accountName, password), setting::isRememberLogin.get(prefs)};
    // Braced initialisers run left to right, so askedToRemember already holds the flag as it stood
    // before it is turned off below.
    if (!stored.passwordKept) {
        platform::log("The credential store could not keep the password; it is not remembered");
        if (stored.askedToRemember) setting::isRememberLogin.set(prefs, false);
    }
    backend.updateLoginInfo(response);
    return stored;
}

std::optional<std::string> storedPassword(platform::CredentialStore* credentials) {
    return secret(credentials, key::Password);
}

void loadRemembered(platform::CredentialStore* credentials, std::function<void()> loaded) {
    // With a store, `loaded` is handed over to it; without one it runs below, before this function
    // returns.
    if (credentials) return credentials->load(std::move(loaded));
    if (loaded) loaded();
}

void rememberLogin(const SettingsStore& prefs, platform::CredentialStore* credentials,
                   std::function<void(bool kept)> kept) {
    if (!credentials || !setting::isRememberLogin.get(prefs)) return;
    credentials->keep(std::move(kept));
}

void replaceRememberedPassword(const SettingsStore& prefs, platform::CredentialStore* credentials,
                               const std::string& accountName, const std::string& password) {
    // A missing account name equals no string, so it stops here as well. storedPassword gives no
    // value for a null store, which is why `credentials` can be used unchecked below.
    if (setting::accountName.get(prefs) != accountName || !storedPassword(credentials)) return;
    // If the new password is refused, the old one is removed too, since the account no longer
    // accepts it.
    if (!credentials->setSecret(key::Password, password)) return (void)credentials->removeSecret(key::Password);
    // A refusal now leaves the older password in the keyring, which the next automatic sign-in
    // finds refused and forgets.
    rememberLogin(prefs, credentials, {});
}

void forgetPassword(platform::CredentialStore* credentials) {
    if (credentials) credentials->removeSecret(key::Password);
}

void clearLoginData(SettingsStore& prefs, platform::CredentialStore* credentials) {
    // Each settings write commits on its own. With the flag cleared first, an interruption further
    // down leaves a login that is already not to be remembered.
    setting::isRememberLogin.set(prefs, false);
    prefs.removeObjectForKey(key::AccountName);
    if (credentials) credentials->removeSecret(key::Password);
    prefs.removeObjectForKey(key::AccountID);
    // The two keys belong in the credential store, but any entry under their names in the plain
    // settings is removed as well; deleting a key that is not there does no harm.
    prefs.removeObjectForKey(key::PasswordKey);
    prefs.removeObjectForKey(key::SessionKey);
    if (credentials) {
        credentials->removeSecret(key::PasswordKey);
        credentials->removeSecret(key::SessionKey);
    }
    prefs.removeObjectForKey(key::AccountTypeID);
    prefs.removeObjectForKey(key::AvatarAccount);
}

}  // namespace session
