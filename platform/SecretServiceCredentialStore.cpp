/*
 * Stores, finds and clears Secret Service items through libsecret functions looked up at run time.
 * Each operation gets the function table from library(), makes a blocking call with the store's
 * one cancellable and passes the error to failedWith(). The first error sets failed_, after which
 * library() returns null and later operations fail without reaching the bus. interrupt() sets the
 * same flag and cancels whatever call is in progress.
 */
#include "platform/SecretServiceCredentialStore.h"

#include <libsecret/secret.h>

#include <memory>

#include "platform/Log.h"
#include "platform/SharedLibrary.h"

namespace platform {

// clang-format off
#define FAREPAY_SECRET_ENTRIES(X)                                                                        \
    X(secret_password_storev_sync) X(secret_password_lookupv_sync) X(secret_password_clearv_sync)      \
    X(secret_password_free) X(secret_service_get_sync) X(g_object_unref) X(g_hash_table_new)           \
    X(g_hash_table_insert) X(g_hash_table_unref) X(g_str_hash) X(g_str_equal) X(g_error_free)         \
    X(g_cancellable_new) X(g_cancellable_cancel)
// clang-format on

struct SecretServiceCredentialStore::Library {
// The entry list produces both these members and their look-ups in library(), so a function added
// there gets both. decltype takes the type from the headers without needing the symbol at link
// time.
#define FAREPAY_SECRET_MEMBER(name) decltype(&::name) name = nullptr;
    FAREPAY_SECRET_ENTRIES(FAREPAY_SECRET_MEMBER)
#undef FAREPAY_SECRET_MEMBER
};

namespace {

using Library = SecretServiceCredentialStore::Library;

// Items are told apart by two attributes: the application and the secret's name.
const SecretSchema* schema() {
    static const SecretSchema instance = [] {
        // Zeroed first, so the attribute after the last one set has a null name, which ends the
        // list for libsecret.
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
    // The deleter carries the function table because the unref function is known only at run time.
    const Library* api;
    void operator()(GHashTable* table) const { api->g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

// The strings stay owned by the caller; the table lives only for one call.
Attributes attributes(const Library& api, const std::string& application, const std::string& name) {
    // g_hash_table_new sets no destroy functions, so dropping the table leaves the literals and
    // the caller's buffers alone. The casts only satisfy its non-const parameters.
    Attributes table(api.g_hash_table_new(api.g_str_hash, api.g_str_equal), HashTableUnref{&api});
    api.g_hash_table_insert(table.get(), const_cast<char*>("application"), const_cast<char*>(application.c_str()));
    api.g_hash_table_insert(table.get(), const_cast<char*>("name"), const_cast<char*>(name.c_str()));
    return table;
}

// Logs why the keychain refused, never what was asked for; returns whether there was an error.
bool logged(const Library& api, GError* error, const char* what) {
    if (error == nullptr) {
        return false;
    }
    platform::log("Keychain %@ failed: %@", {what, error->message});
    api.g_error_free(error);
    return true;
}

}  // namespace

// One for every call of this store, so that interrupt() reaches whichever is blocked.
struct SecretServiceCredentialStore::Cancellable {
    const Library* api;
    GCancellable* cancellable;
    // cancellable_ is declared after library_ and so destroyed before it, which keeps api valid
    // here.
    ~Cancellable() { api->g_object_unref(cancellable); }
};

SecretServiceCredentialStore::SecretServiceCredentialStore(std::string application, std::string libraryFile)
    : application_(std::move(application)), libraryFile_(std::move(libraryFile)) {}

SecretServiceCredentialStore::~SecretServiceCredentialStore() = default;

const SecretServiceCredentialStore::Library* SecretServiceCredentialStore::library() {
    // Concurrent first callers wait here for a single opening. A failed opening also completes the
    // flag, so it is neither retried nor logged again.
    std::call_once(opened_, [this] {
        SharedLibrary shared(libraryFile_.c_str());
        auto api = std::make_unique<Library>();
#define FAREPAY_SECRET_RESOLVE(name) shared.resolve(api->name, #name);
        FAREPAY_SECRET_ENTRIES(FAREPAY_SECRET_RESOLVE)
#undef FAREPAY_SECRET_RESOLVE
        if (shared.ok()) {
            std::lock_guard lock(cancelMutex_);
            cancellable_.reset(new Cancellable{api.get(), api->g_cancellable_new()});
            // interrupt() sets interrupted_ before it takes cancelMutex_. Either it finds the
            // cancellable made here, or this line sees the flag; without the check, an interrupt
            // during the opening would leave the next call free to block.
            if (interrupted_) api->g_cancellable_cancel(cancellable_->cancellable);
            library_ = std::move(api);
        } else {
            platform::log("Keychain cannot be used: %@", {shared.error()});
        }
    });
    return failed_ ? nullptr : library_.get();
}

void SecretServiceCredentialStore::interrupt() {
    interrupted_ = true;
    failed_ = true;
    // Safe from any thread; a store whose library was never opened has nothing in flight.
    std::lock_guard lock(cancelMutex_);
    if (cancellable_) cancellable_->api->g_cancellable_cancel(cancellable_->cancellable);
}

bool SecretServiceCredentialStore::failedWith(GError* error, const char* what) {
    // Needs library_, so it may be called only after library() has returned a table. A cancelled
    // call arrives here as an error too.
    if (!logged(*library_, error, what)) return false;
    failed_ = true;
    return true;
}

bool SecretServiceCredentialStore::setSecret(const std::string& name, const std::string& secret) {
    if (secret.find('\0') != std::string::npos) {
        return false;  // the service takes C strings; never keep a cut secret
    }
    const Library* api = library();
    if (api == nullptr) {
        return false;
    }
    const auto attrs = attributes(*api, application_, name);
    // With the default application and the name "Password" the label is "farepay Password". It is
    // for display; look-ups go by the attributes.
    const std::string label = application_ + " " + name;
    GError* error = nullptr;
    const gboolean stored = api->secret_password_storev_sync(schema(), attrs.get(), SECRET_COLLECTION_DEFAULT,
                                                             label.c_str(), secret.c_str(), cancellable_->cancellable, &error);
    // failedWith() goes first so that an error is always logged and freed. A false result without
    // an error fails this call but leaves the store usable.
    return !failedWith(error, "store") && stored;
}

std::optional<std::string> SecretServiceCredentialStore::secret(const std::string& name) {
    const Library* api = library();
    if (api == nullptr) {
        return std::nullopt;
    }
    const auto attrs = attributes(*api, application_, name);
    GError* error = nullptr;
    gchar* found = api->secret_password_lookupv_sync(schema(), attrs.get(), cancellable_->cancellable, &error);
    // Null without an error means that nothing was found; failed_ stays unset and later calls
    // still ask.
    if (failedWith(error, "lookup") || found == nullptr) {
        // Missing, locked or unreachable alike: no secret.
        if (found != nullptr) {
            api->secret_password_free(found);
        }
        return std::nullopt;
    }
    std::string value(found);
    api->secret_password_free(found);  // wipes the service's copy
    return value;
}

bool SecretServiceCredentialStore::removeSecret(const std::string& name) {
    const Library* api = library();
    if (api == nullptr) {
        return false;
    }
    const auto attrs = attributes(*api, application_, name);
    GError* error = nullptr;
    api->secret_password_clearv_sync(schema(), attrs.get(), cancellable_->cancellable, &error);
    // Nothing to remove is not a failure.
    return !failedWith(error, "remove");
}

bool SecretServiceCredentialStore::available() {
    const Library* api = library();
    if (api == nullptr) {
        return false;
    }
    GError* error = nullptr;
    SecretService* service = api->secret_service_get_sync(SECRET_SERVICE_NONE, cancellable_->cancellable, &error);
    if (failedWith(error, "connection") || service == nullptr) {
        return false;
    }
    // The call above handed over a reference of its own, which has to be dropped.
    api->g_object_unref(service);
    return true;
}

}  // namespace platform
