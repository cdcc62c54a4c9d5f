#include "platform/SecretServiceCredentialStore.h"

#include <libsecret/secret.h>

#include <memory>

#include "platform/Log.h"

namespace platform {

namespace {

// Items are told apart by two attributes: the application and the secret's name.
const SecretSchema* schema() {
    static const SecretSchema instance = [] {
        SecretSchema s{};
        s.name = "app.farepay.Credential";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"name", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &instance;
}

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

// The strings stay owned by the caller; the table lives only for one call.
Attributes attributes(const std::string& application, const std::string& name) {
    Attributes table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char*>("application"), const_cast<char*>(application.c_str()));
    g_hash_table_insert(table.get(), const_cast<char*>("name"), const_cast<char*>(name.c_str()));
    return table;
}

// Logs why the keychain refused, never what was asked for; returns whether there was an error.
bool logged(GError* error, const char* what) {
    if (error == nullptr) {
        return false;
    }
    platform::log("Keychain %@ failed: %@", {what, error->message});
    g_error_free(error);
    return true;
}

}  // namespace

SecretServiceCredentialStore::SecretServiceCredentialStore(std::string application)
    : application_(std::move(application)) {}

bool SecretServiceCredentialStore::setSecret(const std::string& name, const std::string& secret) {
    if (secret.find('\0') != std::string::npos) {
        return false;  // the service takes C strings; never keep a cut secret
    }
    const auto attrs = attributes(application_, name);
    const std::string label = application_ + " " + name;
    GError* error = nullptr;
    const gboolean stored = secret_password_storev_sync(schema(), attrs.get(), SECRET_COLLECTION_DEFAULT,
                                                        label.c_str(), secret.c_str(), nullptr, &error);
    return !logged(error, "store") && stored;
}

std::optional<std::string> SecretServiceCredentialStore::secret(const std::string& name) {
    const auto attrs = attributes(application_, name);
    GError* error = nullptr;
    gchar* found = secret_password_lookupv_sync(schema(), attrs.get(), nullptr, &error);
    if (logged(error, "lookup") || found == nullptr) {
        // Missing, locked or unreachable alike: no secret.
        if (found != nullptr) {
            secret_password_free(found);
        }
        return std::nullopt;
    }
    std::string value(found);
    secret_password_free(found);  // wipes the service's copy
    return value;
}

bool SecretServiceCredentialStore::removeSecret(const std::string& name) {
    const auto attrs = attributes(application_, name);
    GError* error = nullptr;
    secret_password_clearv_sync(schema(), attrs.get(), nullptr, &error);
    // Nothing to remove is not a failure.
    return !logged(error, "remove");
}

bool SecretServiceCredentialStore::available() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (logged(error, "connection") || service == nullptr) {
        return false;
    }
    g_object_unref(service);
    return true;
}

}  // namespace platform
