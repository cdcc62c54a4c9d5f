#include "server/Database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

namespace sandbox {

namespace {

[[noreturn]] void fail(sqlite3* db, std::string_view what) {
    throw DatabaseError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// Each entry moves the schema from version i to i + 1; never edit an entry once released.
constexpr const char* kMigrations[] = {
    R"sql(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE accounts(
  id INTEGER PRIMARY KEY,
  phone TEXT NOT NULL UNIQUE,
  password_digest TEXT NOT NULL,
  full_name TEXT NOT NULL,
  email TEXT NOT NULL,
  passport TEXT NOT NULL,
  activated INTEGER NOT NULL DEFAULT 0,
  avatar TEXT,
  created_at INTEGER NOT NULL);
CREATE TABLE sessions(
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  password_key TEXT NOT NULL,
  session_key TEXT NOT NULL,
  mscode TEXT NOT NULL UNIQUE,
  expires_at INTEGER NOT NULL);
CREATE INDEX sessions_account ON sessions(account_id);
CREATE TABLE codes(
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  kind TEXT NOT NULL,
  digest TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  used INTEGER NOT NULL DEFAULT 0);
CREATE INDEX codes_account ON codes(account_id, kind);
CREATE TABLE card_holders(
  id INTEGER PRIMARY KEY,
  serial TEXT NOT NULL UNIQUE,
  account_name TEXT NOT NULL UNIQUE,
  password_digest TEXT NOT NULL);
CREATE TABLE access_tokens(
  token_digest TEXT PRIMARY KEY,
  holder_id INTEGER NOT NULL REFERENCES card_holders(id),
  session_id INTEGER NOT NULL REFERENCES sessions(id),
  expires_at INTEGER NOT NULL,
  spent INTEGER NOT NULL DEFAULT 0);
CREATE TABLE onetime_codes(
  code_digest TEXT PRIMARY KEY,
  masked TEXT NOT NULL,
  holder_id INTEGER NOT NULL REFERENCES card_holders(id),
  amount INTEGER,
  expires_at INTEGER NOT NULL,
  image TEXT,
  spent_transid INTEGER);
CREATE TABLE transactions(
  transid INTEGER PRIMARY KEY AUTOINCREMENT,
  amount INTEGER NOT NULL,
  status INTEGER NOT NULL,
  statusname TEXT NOT NULL,
  transdate TEXT NOT NULL,
  trans_day TEXT NOT NULL,
  desc TEXT NOT NULL,
  username TEXT NOT NULL,
  saleaccount TEXT NOT NULL,
  mscode TEXT NOT NULL,
  kind TEXT NOT NULL);
CREATE INDEX transactions_sale_day ON transactions(saleaccount, trans_day);
-- Transaction codes start at ten digits.
INSERT INTO sqlite_sequence(name, seq) VALUES('transactions', 1000000000);
CREATE TABLE outbox(
  id INTEGER PRIMARY KEY,
  created_at TEXT NOT NULL,
  phone TEXT NOT NULL,
  kind TEXT NOT NULL,
  code TEXT NOT NULL,
  text TEXT NOT NULL);
)sql",
    // A history list is read in the order it is sent, newest first, straight off an index that
    // holds every column it lists.
    R"sql(
CREATE INDEX transactions_history ON transactions(saleaccount, trans_day, transdate, transid,
  username, amount, status, mscode, statusname, desc);
DROP INDEX transactions_sale_day;
)sql",
};
static_assert(std::size(kMigrations) == Database::kSchemaVersion);

constexpr int kIdleCache = 64 * 1024;

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) fail(db_, "statement too long");
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
        fail(db_, "prepare");
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int index, std::string_view text) {
    if (sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
        fail(db_, "bind");
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(db_, "bind");
    return *this;
}

Statement& Statement::bindNull(int index) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail(db_, "bind");
    return *this;
}

bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_, "step");
}

void Statement::run() {
    while (step()) {
    }
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::text(int column) const {
    auto* p = sqlite3_column_text(stmt_, column);
    if (!p) return {};
    return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

Database::Database(const std::filesystem::path& file) : file_(file) {
    // SQLite's memory statistics take one process-wide mutex on every allocation, which
    // serializes the readers; nothing here reads the statistics. Only effective before SQLite's
    // first use in the process (otherwise it refuses, and nothing changes).
    static const bool configured = [] { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }();
    (void)configured;
    // The file holds the outbox's codes in clear: the owner's only. SQLite gives its -wal and -shm
    // files the database file's mode, so creating (or tightening) the file first covers all three.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        auto path = file.string() + suffix;
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (*suffix ? 0 : O_CREAT), 0600);
        if (fd >= 0) {
            (void)::fchmod(fd, 0600);
            ::close(fd);
        }
    }
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw DatabaseError("cannot open " + file.string() + ": " + message);
    }
    // Another process (the command-line tools) may write the same file.
    sqlite3_busy_timeout(db_, 5000);
    try {
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        exec("PRAGMA foreign_keys=ON");
        migrate();
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

Database::~Database() {
    for (auto* r : idleReaders_) sqlite3_close(r);
    sqlite3_close(db_);
}

sqlite3* Database::takeReader() {
    {
        std::lock_guard<std::mutex> g(poolMutex_);
        if (!idleReaders_.empty()) {
            sqlite3* r = idleReaders_.back();
            idleReaders_.pop_back();
            return r;
        }
    }
    // One thread uses a lent connection at a time, so SQLite's own per-connection mutex is not needed.
    sqlite3* r = nullptr;
    if (sqlite3_open_v2(file_.c_str(), &r, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        std::string message = r ? sqlite3_errmsg(r) : "out of memory";
        sqlite3_close(r);
        throw DatabaseError("cannot open a reader on " + file_.string() + ": " + message);
    }
    // A checkpoint or recovery by the writer can hold a reader back for a moment.
    sqlite3_busy_timeout(r, 5000);
    // Readers run many at once, each over a cursor that passes every page once: a small cache
    // each (the file's pages are in the system's cache anyway) keeps them from adding up.
    sqlite3_exec(r, "PRAGMA cache_size=-256", nullptr, nullptr, nullptr);
    return r;
}

void Database::giveBack(sqlite3* reader) {
    // An idle reader keeps no more than a few pages: a long list read leaves its cache behind.
    int used = 0, highest = 0;
    if (sqlite3_db_status(reader, SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0) == SQLITE_OK && used > kIdleCache)
        sqlite3_db_release_memory(reader);
    std::lock_guard<std::mutex> g(poolMutex_);
    idleReaders_.push_back(reader);
}

Reader::~Reader() { owner_.giveBack(db_); }

void Database::exec(std::string_view sql) {
    std::string s(sql);
    char* error = nullptr;
    if (sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw DatabaseError(message);
    }
}

std::int64_t Database::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }

int Database::changes() const { return sqlite3_changes(db_); }

int Database::schemaVersion() {
    Statement s(db_, "PRAGMA user_version");
    s.step();
    return static_cast<int>(s.integer(0));
}

void Database::migrate() {
    auto guard = lock();
    Transaction tx(*this);
    int version = schemaVersion();
    if (version > kSchemaVersion)
        throw DatabaseError("database schema " + std::to_string(version) + " is newer than this server (" +
                            std::to_string(kSchemaVersion) + ")");
    for (; version < kSchemaVersion; ++version) {
        exec(kMigrations[version]);
        exec("PRAGMA user_version=" + std::to_string(version + 1));
    }
    tx.commit();
}

Transaction::Transaction(Database& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
    if (!done_) {
        try {
            db_.exec("ROLLBACK");
        } catch (...) {
        }
    }
}

void Transaction::commit() {
    db_.exec("COMMIT");
    done_ = true;
}

}  // namespace sandbox
