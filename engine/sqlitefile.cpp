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

// How long a database held by another program is waited for at a time. A
// copy of this program holds it for no more than a few milliseconds; what
// meets a longer hold is tried again later, on the file's own thread.
constexpr int busy_ms = 1000;

// Never through a link, also one put there since the path was looked at.
constexpr int open_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW;

// The files SQLite keeps beside a database, which belong with it.
constexpr const char* companions[] = {"-wal", "-shm", "-journal"};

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

// What a statement run to look at the file says: its result code, and a
// row the check refused (empty when none).
struct Answer {
    int result;
    std::string refused;
};

// Runs the statement; each row of the answer goes to `row` (its first
// column), which says what is wrong with it, if anything.
template <typename Row>
Answer run(sqlite3* db, const char* sql, Row row)
{
    Statement statement(db, sql);
    while (statement.row()) {
        std::string refused = row(statement.text(0));
        if (!refused.empty())
            return {SQLITE_OK, refused};
    }
    return {statement.result(), {}};
}

Checked busy(int result)
{
    return {Outcome::busy, sqlite3_errstr(result)};
}

// A file to be moved aside, and why.
Checked damaged(const std::string& why)
{
    return {Outcome::moved_aside, why};
}

// What the look at one part of the file found: whether it is fine, held by
// another program, or not to be used.
Checked verdict(const Answer& answer)
{
    if (!answer.refused.empty())
        return damaged(answer.refused);
    if (answer.result == SQLITE_DONE)
        return {Outcome::usable, {}};
    if (passes(answer.result))
        return busy(answer.result);
    return damaged(sqlite3_errstr(answer.result));
}

// Whether the open database can be used: it must be whole, hold no table
// the check refuses, and be one we may write. Reading does not wait for
// another program's write in WAL mode; a file in another mode is switched
// to it, which waits for the other program to let go.
Checked look(sqlite3* db, const TableCheck& own_table)
{
    if (sqlite3_db_readonly(db, "main") == 1)
        return damaged("cannot be written");
    Checked found =
        verdict(run(db, "PRAGMA quick_check", [](const std::string& row) { return row == "ok" ? "" : row; }));
    if (found.outcome == Outcome::usable && own_table)
        found = verdict(run(db, "SELECT name FROM sqlite_master WHERE type = 'table'", [&](const std::string& table) {
            return own_table(table) || g_str_has_prefix(table.c_str(), "sqlite_") ? "" : "table " + table;
        }));
    // Readers do not hold up a writer in another process, nor it them.
    if (found.outcome == Outcome::usable)
        found = verdict(run(db, "PRAGMA journal_mode = WAL", [](const std::string& mode) {
            return mode == "wal" ? "" : "journal " + mode;
        }));
    return found;
}

// Opens the database at the path (making it when there is none, when
// allowed) and says what was found.
Checked look_at(const std::string& path, bool make, const TableCheck& own_table)
{
    sqlite3* db = nullptr;
    const int opened =
        sqlite3_open_v2(through_real_folder(path).c_str(), &db, open_flags | (make ? SQLITE_OPEN_CREATE : 0), nullptr);
    Checked found;
    if (opened == SQLITE_OK) {
        // Closing must not write the log into a file that is damaged: it
        // goes aside as it is, the log beside it.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_busy_timeout(db, busy_ms);
        // The look reads each page once: a cache of the whole file (up to
        // SQLite's 2 MiB) would hold only what is never read again.
        sqlite3_exec(db, "PRAGMA cache_size = -64", nullptr, nullptr, nullptr);
        found = look(db, own_table);
    } else {
        found = passes(opened) ? busy(opened) : damaged(db ? sqlite3_errmsg(db) : sqlite3_errstr(opened));
    }
    sqlite3_close(db);
    return found;
}

bool rename_free(const std::string& from, const std::string& to)
{
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

// Makes a fresh database at the path.
Checked fresh(const std::string& path, const TableCheck& own_table)
{
    const Checked found = look_at(path, true, own_table);
    return found.outcome == Outcome::moved_aside ? Checked{Outcome::unusable, found.detail} : found;
}

// Renames the file to the first free "<name>.poškozený-N", its journal
// beside it under the same new name, and makes a fresh database in its
// place.
Checked move_aside(const std::string& path, const TableCheck& own_table)
{
    for (int n = 1; n <= 999; ++n) {
        const std::string aside = path + ".poškozený-" + std::to_string(n);
        if (!rename_free(path, aside)) {
            if (errno == EEXIST)
                continue;
            return {Outcome::unusable, g_strerror(errno)};
        }
        for (const char* companion : companions)
            rename_free(path + companion, aside + companion);
        const Checked made = fresh(path, own_table);
        return made.outcome == Outcome::usable ? Checked{Outcome::moved_aside, aside} : made;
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
        return fresh(path, own_table);
    }
    if (!S_ISREG(st.st_mode))
        return move_aside(path, own_table);
    const Checked found = look_at(path, false, own_table);
    return found.outcome == Outcome::moved_aside ? move_aside(path, own_table) : found;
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

bool passes(int result)
{
    switch (result & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_NOMEM:
    case SQLITE_PROTOCOL:
        return true;
    default:
        return false;
    }
}

Statement::Statement(sqlite3* db, const char* sql)
{
    result_ = db ? sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) : SQLITE_MISUSE;
    if (result_ != SQLITE_OK) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}

Statement::~Statement()
{
    sqlite3_finalize(statement_);
}

Statement& Statement::bind(const std::string& text)
{
    if (statement_)
        sqlite3_bind_text(statement_, ++bound_, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bind(std::int64_t number)
{
    if (statement_)
        sqlite3_bind_int64(statement_, ++bound_, number);
    return *this;
}

Statement& Statement::bind(double number)
{
    if (statement_)
        sqlite3_bind_double(statement_, ++bound_, number);
    return *this;
}

bool Statement::row()
{
    if (!statement_)
        return false;
    result_ = sqlite3_step(statement_);
    return result_ == SQLITE_ROW;
}

bool Statement::run()
{
    if (!statement_)
        return false;
    result_ = sqlite3_step(statement_);
    sqlite3_reset(statement_);
    bound_ = 0;
    return result_ == SQLITE_DONE;
}

std::string Statement::text(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))) : "";
}

std::int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

double Statement::number(int column) const
{
    return sqlite3_column_double(statement_, column);
}

std::string notice(const Checked& checked, const Told& told)
{
    switch (checked.outcome) {
    case Outcome::usable:
    case Outcome::busy:
        break;
    case Outcome::moved_aside: {
        gchar* name = g_path_get_basename(checked.detail.c_str());
        const std::string text = std::string(told.file) +
                                 " byl poškozený nebo nešel zapisovat, a proto byl odložen jako „" + name + "“. " +
                                 told.fresh;
        g_free(name);
        return text;
    }
    case Outcome::unusable:
        return std::string(told.file) + " nelze použít ani odložit, " + told.lost;
    }
    return {};
}

}  // namespace sqlitefile
