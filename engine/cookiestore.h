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
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/databasefile.h"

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

// The cookie file, used on a thread of its own (DatabaseFile): the window
// never waits for it, and what another copy of the program or a full disk
// holds up waits in memory until it can be written.
class Store {
public:
    // The file is looked at (cookiefile::prepare) on its thread, when the
    // cookies are first read.
    explicit Store(const std::string& path);
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Starts reading the cookies not expired at `now`. The expired ones are
    // deleted with the next save: reading writes nothing.
    void load(std::int64_t now);
    // The cookies load() read, waited for `most` at most. When they have not
    // come by then, they are handed to `late` on the window's thread when
    // they do, and nothing is saved before. They are handed over once: the
    // store keeps no copy for a later call, which gets none.
    std::optional<std::vector<Cookie>> loaded(std::chrono::milliseconds most,
                                              std::function<void(std::vector<Cookie>)> late);
    // What was found when the file was looked at; known once loaded() has
    // given the cookies.
    sqlitefile::Checked checked() const;

    // Writes what turns the cookies last saved (at first, those read) into
    // `now`, at once or not at all. Waits for another writer (another copy
    // of the program) and is tried again while the file is held or the disk
    // full; only what this run changed is written, the other copy's cookies
    // stay.
    void save(std::vector<Cookie> now);
    // Gives the memory the program has freed back to the system, on the
    // file's thread after what was asked for before: reading thousands of
    // cookies and handing them over leaves some MiB freed that the
    // allocator would keep.
    void release_memory();
    // Waits until every save so far is written, `most` at most; true when it is.
    bool flush(std::chrono::milliseconds most);
    // Told on the window's thread when saves start waiting for room on the
    // disk (true), and when they are written again (false).
    void on_full(std::function<void(bool)> told) { file_.on_full(std::move(told)); }

private:
    struct Kept;
    // What the file's thread knows: the cookies as in the file, the rows
    // to delete with the next save, and what was found when looking.
    std::shared_ptr<Kept> kept_;
    DatabaseFile file_;
};

}  // namespace cookiestore
