#pragma once
// SQLite in WAL mode. One writing connection shared by the server's threads behind a mutex: every
// operation that reads, decides and writes does so inside one `Transaction` while holding the
// lock, so a code or token can never be spent twice, even by another process on the same file
// (BEGIN IMMEDIATE). Operations that only read borrow a read-only connection from a pool instead
// (`reader()`); WAL lets them run beside each other and beside the writer, each statement seeing
// the last committed state.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sandbox {

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) { other.stmt_ = nullptr; }

    // Parameters are numbered from 1, as SQLite numbers them.
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, std::int64_t value);
    Statement& bindNull(int index);
    // True while a row is available; throws DatabaseError on failure.
    bool step();
    void run();  // steps to completion

    std::int64_t integer(int column) const;
    std::string text(int column) const;
    bool isNull(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

struct DatabaseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Database;

// A read-only connection lent from the pool for one operation, on one thread; returned at scope end.
class Reader {
public:
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    Statement prepare(std::string_view sql) { return Statement(db_, sql); }

private:
    friend class Database;
    Reader(Database& owner, sqlite3* db) : owner_(owner), db_(db) {}
    Database& owner_;
    sqlite3* db_;
};

class Database {
public:
    // Opens (creating when needed) and migrates the schema. Throws DatabaseError.
    explicit Database(const std::filesystem::path& file);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Held for the whole of one operation.
    [[nodiscard]] std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mutex_); }

    // The writing connection; use with the lock held.
    Statement prepare(std::string_view sql) { return Statement(db_, sql); }
    // A read-only connection; needs no lock. Throws DatabaseError when none can be opened.
    [[nodiscard]] Reader reader() { return Reader(*this, takeReader()); }
    void exec(std::string_view sql);
    std::int64_t lastInsertId() const;
    int changes() const;

    static constexpr int kSchemaVersion = 2;
    int schemaVersion();

private:
    friend class Reader;
    void migrate();
    sqlite3* takeReader();
    void giveBack(sqlite3* reader);

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    std::mutex mutex_;
    std::mutex poolMutex_;  // guards only the list of idle readers
    std::vector<sqlite3*> idleReaders_;
};

// BEGIN IMMEDIATE ... COMMIT; rolls back unless committed. Use with the database lock held.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Database& db_;
    bool done_ = false;
};

}  // namespace sandbox
