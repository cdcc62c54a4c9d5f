#pragma once
// A settings store that fails on cue: a trigger in the real database refuses every write of one
// key, as a full disk or a broken file would, while the other keys keep working. Inline: it uses
// SQLite, which the service layer links.

#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace testsupport {

// From now on every write (insert, update, removal) of `key` in the settings file `file` fails.
// False when the file could not be changed.
inline bool failSettingsWritesOf(const std::filesystem::path& file, const std::string& key) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    std::string quoted;
    for (char c : key) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    bool ok = true;
    for (const char* when : {"INSERT", "UPDATE", "DELETE"}) {
        const std::string row = std::string(when) == "DELETE" ? "OLD" : "NEW";
        const std::string sql = std::string("CREATE TRIGGER IF NOT EXISTS refuse_") + when + " BEFORE " + when +
                                " ON settings WHEN " + row + ".key = '" + quoted +
                                "' BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END";
        ok = ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3_close(db);
    return ok;
}

}  // namespace testsupport
