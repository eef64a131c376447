#pragma once
// The cookies kept between runs, in the profile's cookie file (a SQLite
// database in the layout the engine's own cookie storage reads and writes).
//
// The program keeps them itself rather than leaving it to the engine: the
// engine writes each change once, without waiting for another writer, so
// with two copies of the program in one profile a cookie written while the
// other copy was writing was lost without a word. Here each batch of changes
// is one transaction that waits for the other copy and is tried again, and
// only what this run changed is written: the other copy's cookies stay.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace cookiestore {

struct Cookie {
    std::string name;
    std::string value;
    std::string host;  // a leading dot for a domain cookie
    std::string path;
    std::int64_t expiry = 0;  // Unix time; cookies without one are not kept
    bool secure = false;
    bool http_only = false;
    int same_site = 0;  // 0 none, 1 lax, 2 strict

    // One cookie replaces another of the same name, host and path.
    bool same_cookie(const Cookie& other) const;
    bool operator==(const Cookie& other) const;
};

struct Changes {
    std::vector<Cookie> put;   // new, or changed in any part
    std::vector<Cookie> gone;  // deleted, or expired early
    bool empty() const { return put.empty() && gone.empty(); }
};

// What turns the cookies `before` into `now`.
Changes changes(const std::vector<Cookie>& before, const std::vector<Cookie>& now);

class Store {
public:
    // The file must have been looked at first (cookiefile::prepare). When
    // it cannot be opened, the store keeps nothing (ok() is false).
    explicit Store(const std::string& path);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    bool ok() const { return db_ != nullptr; }

    // The cookies not expired at `now`. The expired ones are deleted with
    // the next save: reading writes nothing, as the first page waits for it.
    std::vector<Cookie> load(std::int64_t now);

    // Writes the changes at once or not at all, waiting for another writer
    // (another copy of the program) and trying again. False when they could
    // not be written.
    bool save(const Changes& changes);

private:
    sqlite3* db_ = nullptr;
    std::int64_t expired_before_ = 0;  // rows to delete with the next save
};

}  // namespace cookiestore
