#include "engine/cookiestore.h"

#include <glib.h>
#include <malloc.h>
#include <sqlite3.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

#include "engine/cookiefile.h"
#include "engine/sqlitefile.h"

namespace cookiestore {

namespace {

// The engine's own layout, so that a file it wrote reads here and back.
constexpr const char* create_table =
    "CREATE TABLE IF NOT EXISTS moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT, host TEXT, path TEXT,"
    " expiry INTEGER, lastAccessed INTEGER, isSecure INTEGER, isHttpOnly INTEGER, sameSite INTEGER)";

auto key(const Cookie& c)
{
    return std::tie(c.name, c.host, c.path);
}

using sqlitefile::Statement;

bool exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The table, in a fresh file or one of an older engine that lacks the last
// column.
bool make_table(sqlite3* db)
{
    if (exec(db, "SELECT sameSite FROM moz_cookies LIMIT 0"))
        return true;
    if (!exec(db, create_table))
        return false;
    exec(db, "ALTER TABLE moz_cookies ADD COLUMN sameSite INTEGER");
    return true;
}

std::vector<Cookie> read_all(sqlite3* db, std::int64_t now)
{
    std::vector<Cookie> cookies;
    Statement all(db,
                  "SELECT name, value, host, path, expiry, isSecure, isHttpOnly, ifnull(sameSite, 0)"
                  " FROM moz_cookies WHERE expiry > ? ORDER BY id");
    all.bind(now);
    std::map<std::tuple<std::string, std::string, std::string>, std::size_t> index;
    while (all.row()) {
        Cookie c{all.text(0),
                 all.text(1),
                 all.text(2),
                 all.text(3),
                 all.integer(4),
                 all.integer(5) != 0,
                 all.integer(6) != 0,
                 static_cast<int>(all.integer(7))};
        // A later row of the same cookie replaces an earlier one.
        const auto [place, added] = index.emplace(std::make_tuple(c.name, c.host, c.path), cookies.size());
        if (added)
            cookies.push_back(std::move(c));
        else
            cookies[place->second] = std::move(c);
    }
    return cookies;
}

// Writes the changes, and first drops the rows expired before
// `expired_before` (0: none).
bool write(sqlite3* db, const Changes& changes, std::int64_t expired_before)
{
    Statement remove(db, "DELETE FROM moz_cookies WHERE name = ? AND host = ? AND path = ?");
    Statement insert(db,
                     "INSERT INTO moz_cookies (name, value, host, path, expiry, isSecure, isHttpOnly, sameSite)"
                     " VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    auto removed = [&remove](const Cookie& c) { return remove.bind(c.name).bind(c.host).bind(c.path).run(); };
    if (expired_before > 0 && !Statement(db, "DELETE FROM moz_cookies WHERE expiry <= ?").bind(expired_before).run())
        return false;
    for (const Cookie& c : changes.gone)
        if (!removed(c))
            return false;
    for (const Cookie& c : changes.put)
        if (!removed(c) || !insert.bind(c.name)
                                .bind(c.value)
                                .bind(c.host)
                                .bind(c.path)
                                .bind(c.expiry)
                                .bind(std::int64_t{c.secure})
                                .bind(std::int64_t{c.http_only})
                                .bind(std::int64_t{c.same_site})
                                .run())
            return false;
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

// The file's thread's own, but for what it hands over under the mutex.
struct Store::Kept {
    std::vector<Cookie> written;       // as in the file, as far as this run knows
    std::int64_t expired_before = 0;  // rows to delete with the next save
    std::mutex mutex;
    std::condition_variable came;
    std::optional<std::vector<Cookie>> read;  // until taken: empty after
    std::vector<Cookie> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(*read, {});
    }
    // On the window's thread: whether the cookies came after loaded() gave up.
    std::function<void(std::vector<Cookie>)> late;
    bool held_back = false;
};

Store::Store(const std::string& path)
    : kept_(std::make_shared<Kept>()),
      file_(path, cookiefile::own_table, make_table)
{
}

void Store::load(std::int64_t now)
{
    const std::shared_ptr<Kept> kept = kept_;
    // Thousands of cookies: the file's thread keeps them as written, and
    // the one copy handed over goes with the first to take it.
    file_.read<bool>(
        "load",
        [kept, now](sqlite3* db) {
            std::vector<Cookie> cookies;
            if (db) {
                cookies = read_all(db, now);
                // From now on the file is only written: a cache of its
                // pages would only keep what the next save reads once.
                exec(db, "PRAGMA cache_size = -64");
            }
            kept->written = cookies;
            kept->expired_before = now;
            std::lock_guard<std::mutex> lock(kept->mutex);
            kept->read = std::move(cookies);
            kept->came.notify_all();
            return true;
        },
        [kept](bool) {
            if (auto late = std::exchange(kept->late, {})) {
                kept->held_back = false;
                late(kept->take());
            }
        });
}

std::optional<std::vector<Cookie>> Store::loaded(std::chrono::milliseconds most,
                                                 std::function<void(std::vector<Cookie>)> late)
{
    std::unique_lock<std::mutex> lock(kept_->mutex);
    if (kept_->came.wait_for(lock, most, [this] { return kept_->read.has_value(); }))
        return std::exchange(*kept_->read, {});
    kept_->late = std::move(late);
    kept_->held_back = true;
    return std::nullopt;
}

sqlitefile::Checked Store::checked() const
{
    return file_.checked();
}

// Saved while the cookies read have not yet reached the engine, `now` would
// lack them, and they would be deleted from the file.
void Store::save(std::vector<Cookie> now)
{
    if (kept_->held_back)
        return;
    const std::shared_ptr<Kept> kept = kept_;
    auto next = std::make_shared<std::vector<Cookie>>(std::move(now));
    file_.write([kept, next](sqlite3* db) { return write(db, changes(kept->written, *next), kept->expired_before); },
                [kept, next] {
                    kept->written = std::move(*next);
                    kept->expired_before = 0;
                });
}

// Here where nothing waits for it: it takes most of a millisecond.
void Store::release_memory()
{
    file_.read<bool>(
        "release memory", [](sqlite3*) { return malloc_trim(0) != 0; }, [](bool) {});
}

bool Store::flush(std::chrono::milliseconds most)
{
    return file_.flush(most);
}

}  // namespace cookiestore
