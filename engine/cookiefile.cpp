#include "engine/cookiefile.h"

#include <fcntl.h>
#include <glib.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace cookiefile {

namespace {

// How long a database held by another program is waited for. A copy of this
// program holds it for no more than a few milliseconds at a time.
constexpr int busy_ms = 3000;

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

// Why the open database cannot be the engine's cookie file, or empty when
// it can: it must be whole, hold nothing but the cookie table, and be
// writable now (so not held by another program either).
std::string fault_in(sqlite3* db)
{
    if (sqlite3_db_readonly(db, "main") == 1)
        return "cannot be written";
    std::string fault = run(db, "BEGIN IMMEDIATE");
    if (!fault.empty())
        return fault;
    fault = run(db, "PRAGMA quick_check", [](const std::string& row) { return row == "ok" ? "" : row; });
    if (fault.empty())
        fault = run(db, "SELECT name FROM sqlite_master WHERE type = 'table'", [](const std::string& table) {
            return table == "moz_cookies" || g_str_has_prefix(table.c_str(), "sqlite_") ? "" : "table " + table;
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
std::string fault_of(const std::string& path, bool make)
{
    sqlite3* db = nullptr;
    // Never through a link, also one put there since the path was looked at.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | (make ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(through_real_folder(path).c_str(), &db, flags, nullptr);
    std::string fault;
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, busy_ms);
        fault = fault_in(db);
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
Checked move_aside(const std::string& path)
{
    for (int n = 1; n <= 999; ++n) {
        const std::string aside = path + ".poškozený-" + std::to_string(n);
        if (!rename_free(path, aside)) {
            if (errno == EEXIST)
                continue;
            return {Outcome::unusable, g_strerror(errno)};
        }
        const std::string fault = fault_of(path, true);
        if (!fault.empty())
            return {Outcome::unusable, fault};
        return {Outcome::moved_aside, aside};
    }
    return {Outcome::unusable, "no free name to move it to"};
}

}  // namespace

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

Checked prepare(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return {Outcome::unusable, g_strerror(errno)};
        const std::string fault = fault_of(path, true);
        return fault.empty() ? Checked{Outcome::usable, {}} : Checked{Outcome::unusable, fault};
    }
    if (S_ISREG(st.st_mode) && fault_of(path, false).empty())
        return {Outcome::usable, {}};
    return move_aside(path);
}

std::string notice(const Checked& checked)
{
    switch (checked.outcome) {
    case Outcome::usable:
        break;
    case Outcome::moved_aside: {
        gchar* name = g_path_get_basename(checked.detail.c_str());
        const std::string text = "Soubor s cookies byl poškozený nebo nešel zapisovat, a proto byl odložen jako „" +
                                 std::string(name) + "“. Cookies se ukládají do nového souboru.";
        g_free(name);
        return text;
    }
    case Outcome::unusable:
        return "Soubor s cookies nelze použít ani odložit, cookies se proto uchovají jen do ukončení programu.";
    }
    return {};
}

}  // namespace cookiefile
