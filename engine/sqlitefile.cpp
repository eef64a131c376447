#include "engine/sqlitefile.h"

#include <fcntl.h>
#include <glib.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace sqlitefile {

namespace {

// How long a database held by another program is waited for. A copy of this
// program holds it for no more than a few milliseconds at a time.
constexpr int busy_ms = 3000;

// Never through a link, also one put there since the path was looked at.
constexpr int open_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW;

// The path with the links among its folders resolved (the file itself is
// never followed): the database is opened through it, since SQLite refuses
// a link anywhere in the path of a file it must not follow, and a home or
// data folder reached through a link is common.
std::string through_real_folder(const std::string& path)
{
    gchar* folder = g_path_get_dirname(path.c_str());
    gchar* name = g_path_get_basename(path.c_str());
    char* real = realpath(folder, nullptr);
    const std::string resolved = real ? std::string(real) + G_DIR_SEPARATOR_S + name : path;
    free(real);
    g_free(name);
    g_free(folder);
    return resolved;
}

// The statement's error, or empty when it ran. Each row of the answer goes
// to `row` (its first column), which says whether the answer is right.
template <typename Row>
std::string run(sqlite3* db, const char* sql, Row row)
{
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    std::string fault;
    while (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        fault = row(text ? text : "");
        if (!fault.empty())
            break;
        rc = SQLITE_OK;
    }
    if (fault.empty() && rc != SQLITE_DONE)
        fault = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    return fault;
}

std::string run(sqlite3* db, const char* sql)
{
    return run(db, sql, [](const std::string&) { return std::string(); });
}

// Why the open database cannot be used, or empty when it can: it must be
// whole, hold no table the check refuses, and be writable now (so not held
// by another program either).
std::string fault_in(sqlite3* db, const TableCheck& own_table)
{
    if (sqlite3_db_readonly(db, "main") == 1)
        return "cannot be written";
    std::string fault = run(db, "BEGIN IMMEDIATE");
    if (!fault.empty())
        return fault;
    fault = run(db, "PRAGMA quick_check", [](const std::string& row) { return row == "ok" ? "" : row; });
    if (fault.empty() && own_table)
        fault = run(db, "SELECT name FROM sqlite_master WHERE type = 'table'", [&](const std::string& table) {
            return own_table(table) || g_str_has_prefix(table.c_str(), "sqlite_") ? "" : "table " + table;
        });
    run(db, "ROLLBACK");
    // Readers do not hold up a writer in another process, nor it them.
    if (fault.empty())
        fault = run(db, "PRAGMA journal_mode = WAL", [](const std::string& mode) {
            return mode == "wal" ? "" : "journal " + mode;
        });
    return fault;
}

// Opens the database at the path (making it when there is none, when
// allowed) and says what is wrong with it, if anything.
std::string fault_of(const std::string& path, bool make, const TableCheck& own_table)
{
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(through_real_folder(path).c_str(), &db, open_flags | (make ? SQLITE_OPEN_CREATE : 0), nullptr);
    std::string fault;
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, busy_ms);
        fault = fault_in(db, own_table);
    } else {
        fault = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    }
    sqlite3_close(db);
    return fault;
}

bool rename_free(const std::string& from, const std::string& to)
{
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

// Renames the file to the first free "<name>.poškozený-N" and makes a
// fresh database in its place.
Checked move_aside(const std::string& path, const TableCheck& own_table)
{
    for (int n = 1; n <= 999; ++n) {
        const std::string aside = path + ".poškozený-" + std::to_string(n);
        if (!rename_free(path, aside)) {
            if (errno == EEXIST)
                continue;
            return {Outcome::unusable, g_strerror(errno)};
        }
        const std::string fault = fault_of(path, true, own_table);
        if (!fault.empty())
            return {Outcome::unusable, fault};
        return {Outcome::moved_aside, aside};
    }
    return {Outcome::unusable, "no free name to move it to"};
}

}  // namespace

Checked prepare(const std::string& path, const TableCheck& own_table)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return {Outcome::unusable, g_strerror(errno)};
        const std::string fault = fault_of(path, true, own_table);
        return fault.empty() ? Checked{Outcome::usable, {}} : Checked{Outcome::unusable, fault};
    }
    if (S_ISREG(st.st_mode) && fault_of(path, false, own_table).empty())
        return {Outcome::usable, {}};
    return move_aside(path, own_table);
}

sqlite3* open(const std::string& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(through_real_folder(path).c_str(), &db, open_flags, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, busy_ms);
    return db;
}

}  // namespace sqlitefile
