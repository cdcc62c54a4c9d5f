#include "service/SettingsStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <map>
#include <mutex>
#include <type_traits>

#include "platform/DataHome.h"
#include "platform/Environment.h"
#include "platform/Log.h"

namespace {

// How a value's type is kept next to it, so a boolean reads back as a boolean, not as 1.
enum class Kind : int { Bool = 0, Integer = 1, Real = 2, Text = 3 };

std::filesystem::path defaultDataDirectory() {
    const std::filesystem::path home = platform::userDataHome();
    return home.empty() ? std::filesystem::current_path() / "farepay-data" : home / "farepay";
}

// The database file is created for its owner only before SQLite opens it; its journal files
// take the same permissions.
void createPrivateFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
    }
}

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool textReadsTrue(std::string_view text) {
    // As the platform reads a text as a boolean: blanks, a sign and zeros skipped, then Y/y/T/t or 1-9.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) {
        ++i;
    }
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    while (i < text.size() && text[i] == '0') {
        ++i;
    }
    if (i >= text.size()) {
        return false;
    }
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::string decimal(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

bool SettingsStore::makePrivateFolder(const std::filesystem::path& dir) {
    std::filesystem::path partial;
    for (const auto& part : dir) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            platform::log("Settings folder %@ cannot be created", {partial.string()});
            return false;
        }
    }
    // A folder made before, by an older version or by hand, may be open to others.
    return ::chmod(dir.c_str(), 0700) == 0;
}

struct SettingsStore::Impl {
    std::filesystem::path file;
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    bool inMemory = false;  // the file could not be opened: nothing written lasts
    mutable std::mutex mutex;

    bool open(const std::string& name) {
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
        if (sqlite3_open_v2(name.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            close();
            return false;
        }
        sqlite3_busy_timeout(db, 5000);
        // WAL with a full sync on every commit: a write that returned is on disk, and a crash in
        // the middle of one leaves the previous value.
        const bool ok = exec(db, "PRAGMA journal_mode=WAL") && exec(db, "PRAGMA synchronous=FULL") &&
                        exec(db,
                             "CREATE TABLE IF NOT EXISTS settings ("
                             " key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)") &&
                        sqlite3_prepare_v2(db, "SELECT kind, value FROM settings WHERE key = ?1", -1, &select,
                                           nullptr) == SQLITE_OK &&
                        sqlite3_prepare_v2(db,
                                           "INSERT INTO settings (key, kind, value) VALUES (?1, ?2, ?3)"
                                           " ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                                           -1, &upsert, nullptr) == SQLITE_OK &&
                        sqlite3_prepare_v2(db, "DELETE FROM settings WHERE key = ?1", -1, &remove, nullptr) ==
                            SQLITE_OK;
        if (!ok) {
            close();
        }
        return ok;
    }

    // Opens the file at its first use. One that does not exist yet is made at the first write: a
    // first start only reads (every key missing), and making the database costs several disk
    // syncs before the first screen. Where it cannot be opened, what is written lasts in memory.
    bool ready(bool writing) {
        if (db != nullptr) {
            return true;
        }
        std::error_code error;
        if (!writing && !std::filesystem::exists(file, error)) {
            return false;
        }
        createPrivateFile(file);
        if (!open(file.string())) {
            // Never lose what is written in this run: keep it in memory and say why it will not last.
            platform::log("Settings store %@ cannot be opened; settings last until the application ends",
                          {file.string()});
            inMemory = open(":memory:");
        }
        return db != nullptr;
    }

    void close() {
        sqlite3_finalize(select);
        sqlite3_finalize(upsert);
        sqlite3_finalize(remove);
        select = upsert = remove = nullptr;
        if (db != nullptr) {
            sqlite3_close_v2(db);
            db = nullptr;
        }
    }

    static void bindKey(sqlite3_stmt* statement, const std::string& key) {
        sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    }

    // Each write is a single statement, hence its own transaction. True when it is on disk.
    bool step(sqlite3_stmt* statement) {
        const bool done = sqlite3_step(statement) == SQLITE_DONE;
        if (!done) {
            platform::log("Settings write failed: %@", {sqlite3_errmsg(db)});
        }
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return done && !inMemory;
    }
};

std::shared_ptr<SettingsStore> SettingsStore::standardUserDefaults() {
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::weak_ptr<SettingsStore>> open;
    std::filesystem::path dir = platform::environment().dataDirectory;
    if (dir.empty()) {
        dir = defaultDataDirectory();
    }
    std::lock_guard lock(mutex);
    auto& slot = open[dir];
    if (auto store = slot.lock()) {
        return store;
    }
    makePrivateFolder(dir);
    auto store = std::make_shared<SettingsStore>(dir / "settings.sqlite");
    slot = store;
    return store;
}

SettingsStore::SettingsStore(const std::filesystem::path& file) : impl_(std::make_unique<Impl>()) {
    impl_->file = file;
    impl_->ready(false);
}

SettingsStore::~SettingsStore() { impl_->close(); }

std::optional<SettingsStore::Value> SettingsStore::objectForKey(const std::string& key) const {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->ready(false)) {
        return std::nullopt;
    }
    sqlite3_stmt* statement = impl_->select;
    if (statement == nullptr) {
        return std::nullopt;
    }
    Impl::bindKey(statement, key);
    std::optional<Value> value;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        switch (static_cast<Kind>(sqlite3_column_int(statement, 0))) {
            case Kind::Bool: value = sqlite3_column_int64(statement, 1) != 0; break;
            case Kind::Integer: value = static_cast<std::int64_t>(sqlite3_column_int64(statement, 1)); break;
            case Kind::Real: value = sqlite3_column_double(statement, 1); break;
            case Kind::Text: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
                const int length = sqlite3_column_bytes(statement, 1);
                value = text == nullptr ? std::string() : std::string(text, static_cast<std::size_t>(length));
                break;
            }
        }
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return value;
}

bool SettingsStore::boolForKey(const std::string& key) const {
    const auto value = objectForKey(key);
    if (!value) {
        return false;
    }
    if (const auto* b = std::get_if<bool>(&*value)) {
        return *b;
    }
    if (const auto* i = std::get_if<std::int64_t>(&*value)) {
        return *i != 0;
    }
    if (const auto* d = std::get_if<double>(&*value)) {
        return *d != 0.0;
    }
    return textReadsTrue(std::get<std::string>(*value));
}

std::optional<std::string> SettingsStore::stringForKey(const std::string& key) const {
    const auto value = objectForKey(key);
    if (!value) {
        return std::nullopt;
    }
    if (const auto* text = std::get_if<std::string>(&*value)) {
        return *text;
    }
    if (const auto* i = std::get_if<std::int64_t>(&*value)) {
        return std::to_string(*i);
    }
    if (const auto* d = std::get_if<double>(&*value)) {
        return decimal(*d);
    }
    return std::nullopt;
}

bool SettingsStore::setObject(const std::optional<Value>& value, const std::string& key) {
    if (!value) {
        return removeObjectForKey(key);
    }
    std::lock_guard lock(impl_->mutex);
    impl_->ready(true);
    sqlite3_stmt* statement = impl_->upsert;
    if (statement == nullptr) {
        return false;
    }
    Impl::bindKey(statement, key);
    std::visit(
        [statement](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) {
                sqlite3_bind_int(statement, 2, static_cast<int>(Kind::Bool));
                sqlite3_bind_int64(statement, 3, v ? 1 : 0);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                sqlite3_bind_int(statement, 2, static_cast<int>(Kind::Integer));
                sqlite3_bind_int64(statement, 3, v);
            } else if constexpr (std::is_same_v<T, double>) {
                sqlite3_bind_int(statement, 2, static_cast<int>(Kind::Real));
                sqlite3_bind_double(statement, 3, v);
            } else {
                sqlite3_bind_int(statement, 2, static_cast<int>(Kind::Text));
                sqlite3_bind_text(statement, 3, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
            }
        },
        *value);
    return impl_->step(statement);
}

bool SettingsStore::setBool(bool value, const std::string& key) { return setObject(Value(value), key); }

bool SettingsStore::setString(const std::optional<std::string>& value, const std::string& key) {
    return setObject(value ? std::optional<Value>(Value(*value)) : std::nullopt, key);
}

bool SettingsStore::removeObjectForKey(const std::string& key) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->ready(false)) {
        return true;  // nothing was ever written, so the key is not there
    }
    sqlite3_stmt* statement = impl_->remove;
    if (statement == nullptr) {
        return false;
    }
    Impl::bindKey(statement, key);
    return impl_->step(statement);
}

const std::filesystem::path& SettingsStore::file() const { return impl_->file; }
