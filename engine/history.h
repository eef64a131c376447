#pragma once
// What the program remembers of the user's browsing: the web pages visited
// (address, title, last visit, how many visits), offered back while an
// address is typed, and the zoom chosen for each site. Kept in an SQLite
// file of the user's data folder, used on a thread of its own
// (DatabaseFile): the window never waits for it. Every write is its own
// transaction in WAL mode, so a crash loses nothing written and a second
// copy of the program may use the file at the same time; a write the other
// copy holds up waits in memory until the file is free. Old pages expire.
// A damaged file is moved aside and a fresh one started; when there is no
// usable file, nothing is remembered and nothing breaks.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sigc++/sigc++.h>

#include "engine/databasefile.h"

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
    // Writes what still waits (DatabaseFile::closing_wait at most; flush()
    // first to wait longer).
    ~History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // Opens the file, on its thread, and reads the sites' zoom levels from
    // it; so do a search, and zoom() unless told to wait.
    void open();
    // Until open() or a search, the file is left alone: what is to be
    // written waits in memory, and no zoom level is known.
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
    using Found = std::function<void(const std::vector<Page>&)>;
    // Looks for pages whose address or title holds the typed text, letters
    // compared without case and without diacritics ("zluty" finds "Žlutý"),
    // the most visited first, the last visited first among equals, and hands
    // them to `found` on the window's thread. Of searches asked for quickly
    // one after another, those overtaken before they ran are never answered.
    void suggest(const std::string& typed, int limit, Found found);

    // A page as the list of visits shows it: when it was last visited, in
    // seconds since the epoch.
    struct Visit {
        std::string address;
        std::string title;
        std::int64_t last_visit = 0;
        bool operator==(const Visit&) const = default;
    };
    using Listed = std::function<void(const std::vector<Visit>&)>;
    // Lists the pages whose address or title holds the text, compared as
    // suggest() compares (every page for no text), the last visited first,
    // `limit` at most, and hands them to `listed` on the window's thread.
    // With `after` (the last page listed so far), the list goes on from the
    // pages visited before it. Of lists asked for quickly one after another,
    // those overtaken before they ran are never answered.
    void list(const std::string& text, const std::optional<Visit>& after, int limit, Listed listed);
    // Forgets the page, in the file and in its log.
    void forget(const std::string& address);
    // Forgets every page, in the file and in its log.
    void clear_pages();
    // Told on the window's thread when the pages kept change (a visit, a
    // title, a page or every page forgotten); a list asked for from then on
    // sees the change.
    sigc::signal<void()>& signal_pages_changed() { return pages_changed_; }

    // The zoom level kept for the address's host, if any is known yet.
    std::optional<double> zoom(const std::string& address);
    // Keeps the level for the address's host; 1.0 forgets it. Addresses
    // without a host are not kept.
    void set_zoom(const std::string& address, double level);
    // Forgets every site's zoom.
    void clear_zoom();
    // Called on the window's thread once the levels kept in the file are
    // known (with those set in this run meanwhile).
    sigc::signal<void()>& signal_zoom_known() { return zoom_known_; }
    bool zoom_known() const { return zoom_read_; }

    // Waits until what was asked to be written is written, `most` at most;
    // true when it is.
    bool flush(std::chrono::milliseconds most);

    // The text as it is compared: without case and without diacritics.
    static std::string folded(const std::string& text);
    // A page as typed text is looked for in it: its address with its
    // escaped letters read, and its title, folded.
    static std::string folded_page(const std::string& address, const std::string& title);
    // A page's title as it is kept: valid UTF-8, cut to a few hundred characters.
    static std::string kept_title(const std::string& title);

private:
    void ensure_open();
    void expire();
    void trim(std::int64_t oldest);
    void zoom_read(std::map<std::string, double> kept);

    Clock clock_;
    bool opened_ = false;
    bool waiting_ = false;
    int visits_since_expiry_ = 0;
    // The sites' zoom, as in the file with this run's changes.
    std::map<std::string, double> zoom_;
    bool zoom_read_ = false;
    // Hosts set in this run before the file's levels were read (their own
    // level holds), and whether all were forgotten meanwhile.
    std::set<std::string> zoom_set_early_;
    bool zoom_cleared_early_ = false;
    sigc::signal<void()> zoom_known_;
    sigc::signal<void()> pages_changed_;
    // Set as the history goes: the trim asks for no more of itself.
    std::atomic<bool> closing_{false};
    // Last, so that it goes first: no answer of its comes to a half-gone history.
    DatabaseFile file_;
};
