#include "engine/cookiestore.h"

#include <glib.h>

#include <map>
#include <tuple>

#include "engine/sqlitefile.h"

namespace cookiestore {

namespace {

// How often a batch is tried, each time waiting for another copy's
// transaction (sqlitefile::open). Another copy holds the file for
// milliseconds.
constexpr int attempts = 5;

// The engine's own layout, so that a file it wrote reads here and back.
constexpr const char* create_table =
    "CREATE TABLE IF NOT EXISTS moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT, host TEXT, path TEXT,"
    " expiry INTEGER, lastAccessed INTEGER, isSecure INTEGER, isHttpOnly INTEGER, sameSite INTEGER)";

auto key(const Cookie& c)
{
    return std::tie(c.name, c.host, c.path);
}

// A prepared statement, finalised when it goes.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return statement_; }
    void text(int column, const std::string& value)
    {
        sqlite3_bind_text(statement_, column, value.c_str(), -1, SQLITE_TRANSIENT);
    }
    void number(int column, std::int64_t value) { sqlite3_bind_int64(statement_, column, value); }
    // Runs it once; true when it ran to the end.
    bool run()
    {
        const int rc = sqlite3_step(statement_);
        sqlite3_reset(statement_);
        return rc == SQLITE_DONE;
    }

private:
    sqlite3_stmt* statement_ = nullptr;
};

bool exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string column_text(sqlite3_stmt* row, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
    return text ? text : "";
}

// Writes the changes, and first drops the rows expired before
// `expired_before` (0: none).
bool write(sqlite3* db, const Changes& changes, std::int64_t expired_before)
{
    Statement remove(db, "DELETE FROM moz_cookies WHERE name = ?1 AND host = ?2 AND path = ?3");
    Statement insert(db,
                     "INSERT INTO moz_cookies (name, value, host, path, expiry, isSecure, isHttpOnly, sameSite)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    if (!remove.get() || !insert.get())
        return false;
    auto removed = [&remove](const Cookie& c) {
        remove.text(1, c.name);
        remove.text(2, c.host);
        remove.text(3, c.path);
        return remove.run();
    };
    if (expired_before > 0) {
        Statement expired(db, "DELETE FROM moz_cookies WHERE expiry <= ?1");
        expired.number(1, expired_before);
        if (!expired.run())
            return false;
    }
    for (const Cookie& c : changes.gone)
        if (!removed(c))
            return false;
    for (const Cookie& c : changes.put) {
        if (!removed(c))
            return false;
        insert.text(1, c.name);
        insert.text(2, c.value);
        insert.text(3, c.host);
        insert.text(4, c.path);
        insert.number(5, c.expiry);
        insert.number(6, c.secure);
        insert.number(7, c.http_only);
        insert.number(8, c.same_site);
        if (!insert.run())
            return false;
    }
    return true;
}

}  // namespace

bool Cookie::same_cookie(const Cookie& other) const
{
    return key(*this) == key(other);
}

bool Cookie::operator==(const Cookie& other) const
{
    return same_cookie(other) && value == other.value && expiry == other.expiry && secure == other.secure &&
           http_only == other.http_only && same_site == other.same_site;
}

Changes changes(const std::vector<Cookie>& before, const std::vector<Cookie>& now)
{
    // A profile holds thousands of cookies, and this runs at every change.
    std::map<std::tuple<const std::string&, const std::string&, const std::string&>, const Cookie*> earlier;
    for (const Cookie& old : before)
        earlier.emplace(key(old), &old);
    Changes result;
    for (const Cookie& c : now) {
        const auto found = earlier.find(key(c));
        if (found == earlier.end() || !(*found->second == c))
            result.put.push_back(c);
        if (found != earlier.end())
            earlier.erase(found);
    }
    for (const Cookie& old : before)
        if (earlier.count(key(old)))
            result.gone.push_back(old);
    return result;
}

Store::Store(const std::string& path)
{
    db_ = sqlitefile::open(path);
    if (!db_)
        return;
    // The file is in WAL mode already (sqlitefile::prepare): readers and a
    // writer do not hold each other up, and a crash of the machine leaves
    // it whole (at worst without the last changes). Nothing is written
    // here: the first page waits for this.
    exec(db_, "PRAGMA synchronous = NORMAL");
    exec(db_, "PRAGMA secure_delete = ON");
    if (!exec(db_, "SELECT sameSite FROM moz_cookies LIMIT 0")) {
        exec(db_, create_table);
        // A file from an older engine may lack the last column.
        exec(db_, "ALTER TABLE moz_cookies ADD COLUMN sameSite INTEGER");
    }
}

Store::~Store()
{
    sqlite3_close(db_);
}

std::vector<Cookie> Store::load(std::int64_t now)
{
    std::vector<Cookie> cookies;
    if (!db_)
        return cookies;
    Statement all(db_,
                  "SELECT name, value, host, path, expiry, isSecure, isHttpOnly, ifnull(sameSite, 0)"
                  " FROM moz_cookies WHERE expiry > ?1 ORDER BY id");
    all.number(1, now);
    expired_before_ = now;
    std::map<std::tuple<std::string, std::string, std::string>, std::size_t> index;
    while (all.get() && sqlite3_step(all.get()) == SQLITE_ROW) {
        sqlite3_stmt* row = all.get();
        Cookie c{column_text(row, 0),
                 column_text(row, 1),
                 column_text(row, 2),
                 column_text(row, 3),
                 sqlite3_column_int64(row, 4),
                 sqlite3_column_int(row, 5) != 0,
                 sqlite3_column_int(row, 6) != 0,
                 sqlite3_column_int(row, 7)};
        // A later row of the same cookie replaces an earlier one.
        const auto [place, added] = index.emplace(std::make_tuple(c.name, c.host, c.path), cookies.size());
        if (added)
            cookies.push_back(std::move(c));
        else
            cookies[place->second] = std::move(c);
    }
    return cookies;
}

bool Store::save(const Changes& changes)
{
    if (!db_)
        return false;
    if (changes.empty())
        return true;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (!exec(db_, "BEGIN IMMEDIATE"))
            continue;
        if (write(db_, changes, expired_before_) && exec(db_, "COMMIT")) {
            expired_before_ = 0;
            return true;
        }
        exec(db_, "ROLLBACK");
    }
    return false;
}

}  // namespace cookiestore
