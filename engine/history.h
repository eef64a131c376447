#pragma once
// What the program remembers of the user's browsing: the web pages visited
// (address, title, last visit, how many visits), offered back while an
// address is typed, and the zoom chosen for each site. Kept in an SQLite
// file of the user's data folder, opened when first used: every write is
// its own transaction in WAL mode, so a crash loses nothing written and a
// second copy of the program may use the file at the same time. Old pages
// expire. A file that cannot be used is moved aside and a fresh one started;
// when that fails too, nothing is remembered and nothing breaks.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

class History {
public:
    // Seconds since the epoch; tests give a clock of their own.
    using Clock = std::function<std::int64_t()>;

    // Pages not visited for this long are forgotten, and of the rest only
    // the most recently visited are kept; of sites' zoom levels, those last
    // set.
    static constexpr std::int64_t keep_seconds = 90 * 24 * 60 * 60;
    static constexpr int keep_pages = 10000;
    static constexpr int keep_zoom_sites = 1000;

    explicit History(std::string path, Clock clock = {});
    ~History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // Opens the file, when it is not open yet; every call below does so too,
    // unless told to wait.
    void open();
    // Until open(), the file is left alone: what is to be written waits in
    // memory until it opens, and nothing is found.
    void wait();

    // A page was shown at the address: one visit more. Only web (http and
    // https) addresses are kept.
    void visited(const std::string& address);
    // The page at the address has this title.
    void titled(const std::string& address, const std::string& title);

    struct Page {
        std::string address;
        std::string title;
        bool operator==(const Page&) const = default;
    };
    // Pages whose address or title holds the typed text, letters compared
    // without case and without diacritics ("zluty" finds "Žlutý"), the most
    // visited first, the last visited first among equals.
    std::vector<Page> suggest(const std::string& typed, int limit) const;
    // Forgets every page.
    void clear_pages();

    // The zoom level kept for the address's host, if any.
    std::optional<double> zoom(const std::string& address) const;
    // Keeps the level for the address's host; 1.0 forgets it. Addresses
    // without a host are not kept.
    void set_zoom(const std::string& address, double level);
    // Forgets every site's zoom.
    void clear_zoom();

    // The text as it is compared: without case and without diacritics.
    static std::string folded(const std::string& text);

private:
    // The open file; null when it cannot be used.
    sqlite3* db() const;
    void expire();

    std::string path_;
    Clock clock_;
    mutable sqlite3* db_ = nullptr;
    mutable bool opened_ = false;
    int visits_since_expiry_ = 0;
    bool waiting_ = false;
    // The writes that wait for the file, in order.
    std::vector<std::function<void()>> waiting_writes_;
};
