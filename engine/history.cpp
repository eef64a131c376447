#include "engine/history.h"

#include <glib.h>
#include <glibmm/main.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <ctime>
#include <limits>
#include <utility>

#include "engine/sqlitefile.h"

namespace {

// Every visit one row; the folded column is what typed text is looked for in.
constexpr const char* schema = R"(
CREATE TABLE IF NOT EXISTS pages (
    address TEXT PRIMARY KEY,
    title TEXT NOT NULL DEFAULT '',
    folded TEXT NOT NULL,
    visits INTEGER NOT NULL,
    last_visit INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS pages_by_last_visit ON pages (last_visit);
CREATE TABLE IF NOT EXISTS zoom (
    host TEXT PRIMARY KEY,
    level REAL NOT NULL,
    used INTEGER NOT NULL);
)";

// Addresses longer than this are not kept; titles are cut to this many characters.
constexpr std::size_t longest_address = 4096;
constexpr glong longest_title = 500;
// How many visits go by between expiries while the program runs, and how
// many pages one transaction of the trim deletes at most.
constexpr int visits_between_expiries = 256;
constexpr int trim_chunk = 250;

using sqlitefile::Statement;

// The pages a folded text finds, not expired: instr, not LIKE, so that the
// text's "%" and "_" are letters like any other; an empty text finds every page.
constexpr const char* found_pages = "instr(folded, ?) > 0 AND last_visit >= ?";

bool is_web_address(const std::string& address)
{
    return g_str_has_prefix(address.c_str(), "http://") || g_str_has_prefix(address.c_str(), "https://");
}

// The host of a web address, in small letters; empty when it has none.
std::string host_of(const std::string& address)
{
    if (!is_web_address(address))
        return {};
    GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
    std::string host;
    if (uri && g_uri_get_host(uri)) {
        gchar* lower = g_ascii_strdown(g_uri_get_host(uri), -1);
        host = lower;
        g_free(lower);
    }
    if (uri)
        g_uri_unref(uri);
    return host;
}

// An address as the user reads it: its escaped letters ("%C5%BE") as letters.
std::string readable(const std::string& address)
{
    gchar* plain = g_uri_unescape_string(address.c_str(), nullptr);
    std::string text = plain ? plain : address;
    g_free(plain);
    return text;
}

std::int64_t system_clock()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

bool make_tables(sqlite3* db)
{
    return sqlite3_exec(db, schema, nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

// Any table of the program's own may be in the file, also one a later
// version adds.
History::History(std::string path, Clock clock)
    : clock_(clock ? std::move(clock) : Clock(system_clock)), file_(std::move(path), {}, make_tables)
{
}

History::~History()
{
    closing_ = true;
}

void History::wait()
{
    waiting_ = !opened_;
}

void History::open()
{
    waiting_ = false;
    ensure_open();
}

// The first use: the file is opened on its thread, its zoom levels are
// read, and it is trimmed (which takes a while for a file grown large).
void History::ensure_open()
{
    if (opened_)
        return;
    opened_ = true;
    file_.open();
    file_.read<std::map<std::string, double>>(
        "zoom",
        [](sqlite3* db) {
            std::map<std::string, double> kept;
            Statement query(db, "SELECT host, level FROM zoom");
            while (query.row())
                kept.emplace(query.text(0), query.number(1));
            return kept;
        },
        [this](std::map<std::string, double> kept) { zoom_read(std::move(kept)); });
    expire();
}

void History::zoom_read(std::map<std::string, double> kept)
{
    zoom_read_ = true;
    if (!zoom_cleared_early_)
        for (auto& [host, level] : kept)
            if (!zoom_set_early_.count(host))
                zoom_.emplace(host, level);
    zoom_set_early_.clear();
    zoom_known_.emit();
}

void History::expire()
{
    visits_since_expiry_ = 0;
    trim(clock_() - keep_seconds);
}

// The trim is cut into transactions of trim_chunk pages, each asked for once
// the one before is written: what was asked for meanwhile (a search typed
// while a file grown large is trimmed) comes in between. The pages past the
// kept number go from the newest of them on, so that until the trim ends a
// search still finds the oldest.
void History::trim(std::int64_t oldest)
{
    auto more = std::make_shared<bool>(false);
    file_.write(
        [oldest, more](sqlite3* db) {
            Statement old(db, "DELETE FROM pages WHERE rowid IN "
                              "(SELECT rowid FROM pages WHERE last_visit < ? LIMIT ?)");
            if (!old.bind(oldest).bind(std::int64_t{trim_chunk}).run())
                return false;
            int left = trim_chunk - sqlite3_changes(db);
            *more = left == 0;
            if (left > 0) {
                Statement surplus(db, "DELETE FROM pages WHERE rowid IN (SELECT rowid FROM pages "
                                      "ORDER BY last_visit DESC LIMIT ? OFFSET ?)");
                if (!surplus.bind(std::int64_t{left}).bind(std::int64_t{keep_pages}).run())
                    return false;
                *more = sqlite3_changes(db) == left;
            }
            return *more || Statement(db, "DELETE FROM zoom WHERE host IN "
                                          "(SELECT host FROM zoom ORDER BY used DESC LIMIT -1 OFFSET ?)")
                                .bind(std::int64_t{keep_zoom_sites})
                                .run();
        },
        [this, oldest, more] {
            if (*more && !closing_)
                trim(oldest);
        });
}

void History::visited(const std::string& address)
{
    if (!is_web_address(address) || address.size() > longest_address)
        return;
    file_.write([address, folded = folded_page(address, ""), now = clock_()](sqlite3* db) {
        return Statement(db, "INSERT INTO pages (address, folded, visits, last_visit) VALUES (?, ?, 1, ?) "
                             "ON CONFLICT (address) DO UPDATE SET visits = visits + 1, "
                             "last_visit = excluded.last_visit")
            .bind(address)
            .bind(folded)
            .bind(now)
            .run();
    });
    pages_changed_.emit();
    if (opened_ && ++visits_since_expiry_ >= visits_between_expiries)
        expire();
}

void History::titled(const std::string& address, const std::string& title)
{
    if (!is_web_address(address))
        return;
    const std::string kept = kept_title(title);
    file_.write([address, kept, folded = folded_page(address, kept)](sqlite3* db) {
        return Statement(db, "UPDATE pages SET title = ?, folded = ? WHERE address = ?")
            .bind(kept)
            .bind(folded)
            .bind(address)
            .run();
    });
    pages_changed_.emit();
}

void History::suggest(const std::string& typed, int limit, Found found)
{
    const std::string key = folded(typed);
    // Nothing to look for: found nothing, a moment later as any answer.
    if (key.empty()) {
        Glib::signal_idle().connect_once([found = std::move(found)] { found({}); });
        return;
    }
    waiting_ = false;
    // Asked for before the file is opened and trimmed, the first search is
    // answered first; the pages expired by then are never offered.
    const std::int64_t oldest = clock_() - keep_seconds;
    file_.read<std::vector<Page>>(
        "suggest",
        [key, limit, oldest](sqlite3* db) {
            std::vector<Page> pages;
            const std::string sql = std::string("SELECT address, title FROM pages WHERE ") + found_pages +
                                    " ORDER BY visits DESC, last_visit DESC LIMIT ?";
            Statement query(db, sql.c_str());
            query.bind(key).bind(oldest).bind(std::int64_t{limit});
            while (query.row())
                pages.push_back({query.text(0), query.text(1)});
            return pages;
        },
        [found = std::move(found)](const std::vector<Page>& pages) { found(pages); });
    ensure_open();
}

void History::list(const std::string& text, const std::optional<Visit>& after, int limit, Listed listed)
{
    waiting_ = false;
    const std::int64_t oldest = clock_() - keep_seconds;
    // Ties of the last visit are in the order of the address, so that a list
    // going on from a page neither repeats nor skips one.
    const Visit from = after.value_or(Visit{"", "", std::numeric_limits<std::int64_t>::max()});
    file_.read<std::vector<Visit>>(
        "list",
        [key = folded(text), from, limit, oldest](sqlite3* db) {
            std::vector<Visit> pages;
            const std::string sql = std::string("SELECT address, title, last_visit FROM pages WHERE ") +
                                    found_pages +
                                    " AND (last_visit, address) < (?, ?) ORDER BY last_visit DESC, address DESC LIMIT ?";
            Statement query(db, sql.c_str());
            query.bind(key).bind(oldest).bind(from.last_visit).bind(from.address).bind(std::int64_t{limit});
            while (query.row())
                pages.push_back({query.text(0), query.text(1), query.integer(2)});
            return pages;
        },
        [listed = std::move(listed)](const std::vector<Visit>& pages) { listed(pages); });
    ensure_open();
}

void History::forget(const std::string& address)
{
    file_.write(
        [address](sqlite3* db) { return Statement(db, "DELETE FROM pages WHERE address = ?").bind(address).run(); });
    file_.empty_log();
    pages_changed_.emit();
}

void History::clear_pages()
{
    file_.write([](sqlite3* db) { return Statement(db, "DELETE FROM pages").run(); });
    file_.empty_log();
    pages_changed_.emit();
}

std::optional<double> History::zoom(const std::string& address)
{
    if (!waiting_)
        ensure_open();
    const auto found = zoom_.find(host_of(address));
    if (found == zoom_.end())
        return std::nullopt;
    return found->second;
}

void History::set_zoom(const std::string& address, double level)
{
    const std::string host = host_of(address);
    if (host.empty())
        return;
    if (!zoom_read_)
        zoom_set_early_.insert(host);
    if (level == 1.0) {
        zoom_.erase(host);
        file_.write([host](sqlite3* db) { return Statement(db, "DELETE FROM zoom WHERE host = ?").bind(host).run(); });
        return;
    }
    zoom_[host] = level;
    file_.write([host, level, now = clock_()](sqlite3* db) {
        return Statement(db, "INSERT INTO zoom (host, level, used) VALUES (?, ?, ?) "
                             "ON CONFLICT (host) DO UPDATE SET level = excluded.level, used = excluded.used")
            .bind(host)
            .bind(level)
            .bind(now)
            .run();
    });
}

void History::clear_zoom()
{
    zoom_.clear();
    if (!zoom_read_)
        zoom_cleared_early_ = true;
    file_.write([](sqlite3* db) { return Statement(db, "DELETE FROM zoom").run(); });
}

bool History::flush(std::chrono::milliseconds most)
{
    return file_.flush(most);
}

std::string History::folded_page(const std::string& address, const std::string& title)
{
    return folded(readable(address) + "\n" + title);
}

std::string History::kept_title(const std::string& title)
{
    gchar* valid = g_utf8_make_valid(title.data(), static_cast<gssize>(title.size()));
    gchar* cut = g_utf8_substring(valid, 0, std::min(g_utf8_strlen(valid, -1), longest_title));
    std::string kept = cut;
    g_free(cut);
    g_free(valid);
    return kept;
}

std::string History::folded(const std::string& text)
{
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    gchar* apart = g_utf8_normalize(valid, -1, G_NORMALIZE_NFD);
    std::string bare;
    for (const gchar* p = apart; p && *p; p = g_utf8_next_char(p))
        if (!g_unichar_ismark(g_utf8_get_char(p)))
            bare.append(p, g_utf8_next_char(p) - p);
    gchar* lower = g_utf8_casefold(bare.c_str(), -1);
    std::string out = lower;
    g_free(lower);
    g_free(apart);
    g_free(valid);
    return out;
}
