#include "engine/history.h"

#include <glib.h>
#include <sqlite3.h>

#include <algorithm>
#include <ctime>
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
// How many visits go by between expiries while the program runs.
constexpr int visits_between_expiries = 256;

// One statement with its parameters bound in order, always as parameters.
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (db && sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
            statement_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(const std::string& text)
    {
        if (statement_)
            sqlite3_bind_text(statement_, ++bound_, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(std::int64_t number)
    {
        if (statement_)
            sqlite3_bind_int64(statement_, ++bound_, number);
        return *this;
    }
    Statement& bind(double number)
    {
        if (statement_)
            sqlite3_bind_double(statement_, ++bound_, number);
        return *this;
    }
    // The next row of the answer: false at its end or on an error.
    bool row() { return statement_ && sqlite3_step(statement_) == SQLITE_ROW; }
    // Runs a statement that answers nothing. A write that fails (another
    // copy holding the file past the wait, a full disk) is let go: what is
    // remembered is a help to the user, not something to stop for.
    void run()
    {
        if (statement_)
            sqlite3_step(statement_);
    }
    std::string text(int column) const
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return text ? text : "";
    }
    double number(int column) const { return sqlite3_column_double(statement_, column); }

private:
    sqlite3_stmt* statement_ = nullptr;
    int bound_ = 0;
};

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

std::string folded_page(const std::string& address, const std::string& title)
{
    return History::folded(readable(address) + "\n" + title);
}

std::int64_t system_clock()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

}  // namespace

History::History(std::string path, Clock clock)
    : path_(std::move(path)), clock_(clock ? std::move(clock) : Clock(system_clock))
{
}

History::~History()
{
    sqlite3_close(db_);
}

void History::wait()
{
    waiting_ = !opened_;
}

void History::open()
{
    waiting_ = false;
    db();
    for (const auto& write : std::exchange(waiting_writes_, {}))
        write();
}

sqlite3* History::db() const
{
    if (waiting_)
        return nullptr;
    if (opened_)
        return db_;
    opened_ = true;
    // Any table of the program's own may be in the file, also one a later
    // version adds.
    if (sqlitefile::prepare(path_).outcome == sqlitefile::Outcome::unusable)
        return nullptr;
    db_ = sqlitefile::open(path_);
    // In WAL mode a crash of the program loses no committed write.
    if (db_ && (sqlite3_exec(db_, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
                sqlite3_exec(db_, schema, nullptr, nullptr, nullptr) != SQLITE_OK)) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
    if (db_)
        const_cast<History*>(this)->expire();
    return db_;
}

void History::expire()
{
    visits_since_expiry_ = 0;
    const std::int64_t oldest = clock_() - keep_seconds;
    Statement(db_, "DELETE FROM pages WHERE last_visit < ?").bind(oldest).run();
    Statement(db_, "DELETE FROM pages WHERE address IN "
                   "(SELECT address FROM pages ORDER BY last_visit DESC LIMIT -1 OFFSET ?)")
        .bind(std::int64_t{keep_pages})
        .run();
    Statement(db_, "DELETE FROM zoom WHERE host IN (SELECT host FROM zoom ORDER BY used DESC LIMIT -1 OFFSET ?)")
        .bind(std::int64_t{keep_zoom_sites})
        .run();
}

void History::visited(const std::string& address)
{
    if (waiting_) {
        waiting_writes_.push_back([this, address] { visited(address); });
        return;
    }
    if (!is_web_address(address) || address.size() > longest_address || !db())
        return;
    Statement(db_, "INSERT INTO pages (address, folded, visits, last_visit) VALUES (?, ?, 1, ?) "
                   "ON CONFLICT (address) DO UPDATE SET visits = visits + 1, last_visit = excluded.last_visit")
        .bind(address)
        .bind(folded_page(address, ""))
        .bind(clock_())
        .run();
    if (++visits_since_expiry_ >= visits_between_expiries)
        expire();
}

void History::titled(const std::string& address, const std::string& title)
{
    if (waiting_) {
        waiting_writes_.push_back([this, address, title] { titled(address, title); });
        return;
    }
    if (!is_web_address(address) || !db())
        return;
    gchar* valid = g_utf8_make_valid(title.data(), static_cast<gssize>(title.size()));
    gchar* cut = g_utf8_substring(valid, 0, std::min(g_utf8_strlen(valid, -1), longest_title));
    const std::string kept = cut;
    g_free(cut);
    g_free(valid);
    Statement(db_, "UPDATE pages SET title = ?, folded = ? WHERE address = ?")
        .bind(kept)
        .bind(folded_page(address, kept))
        .bind(address)
        .run();
}

std::vector<History::Page> History::suggest(const std::string& typed, int limit) const
{
    std::vector<Page> pages;
    const std::string key = folded(typed);
    if (key.empty() || !db())
        return pages;
    // instr, not LIKE: the typed text's "%" and "_" are letters like any other.
    Statement query(db_, "SELECT address, title FROM pages WHERE instr(folded, ?) > 0 "
                         "ORDER BY visits DESC, last_visit DESC LIMIT ?");
    query.bind(key).bind(std::int64_t{limit});
    while (query.row())
        pages.push_back({query.text(0), query.text(1)});
    return pages;
}

void History::clear_pages()
{
    if (waiting_) {
        waiting_writes_.push_back([this] { clear_pages(); });
        return;
    }
    if (db())
        Statement(db_, "DELETE FROM pages").run();
}

std::optional<double> History::zoom(const std::string& address) const
{
    const std::string host = host_of(address);
    if (host.empty() || !db())
        return std::nullopt;
    Statement query(db_, "SELECT level FROM zoom WHERE host = ?");
    query.bind(host);
    if (!query.row())
        return std::nullopt;
    return query.number(0);
}

void History::set_zoom(const std::string& address, double level)
{
    if (waiting_) {
        waiting_writes_.push_back([this, address, level] { set_zoom(address, level); });
        return;
    }
    const std::string host = host_of(address);
    if (host.empty() || !db())
        return;
    if (level == 1.0)
        Statement(db_, "DELETE FROM zoom WHERE host = ?").bind(host).run();
    else
        Statement(db_, "INSERT INTO zoom (host, level, used) VALUES (?, ?, ?) "
                       "ON CONFLICT (host) DO UPDATE SET level = excluded.level, used = excluded.used")
            .bind(host)
            .bind(level)
            .bind(clock_())
            .run();
}

void History::clear_zoom()
{
    if (waiting_) {
        waiting_writes_.push_back([this] { clear_zoom(); });
        return;
    }
    if (db())
        Statement(db_, "DELETE FROM zoom").run();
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
