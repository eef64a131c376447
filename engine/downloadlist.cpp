/*
 * Keeps the list of downloads in memory, newest first, and mirrors each change into an SQLite
 * table through a file object that queues reads and writes. open() acts once and is called by
 * add(); it trims old rows and asks for the earlier ones, which arrive later in read() and are
 * merged behind this run's entries. Each download started here keeps a cancel callback in cancels_
 * until ended() or interrupt_running(). changed_ signals a change to the whole list, and
 * entry_changed_ a change to one entry.
 */
#include "engine/downloadlist.h"

#include <glib.h>
#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <iterator>
#include <set>
#include <utility>

#include "engine/sqlitefile.h"

namespace {

constexpr const char* schema = R"(
CREATE TABLE IF NOT EXISTS downloads (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    folder TEXT NOT NULL,
    address TEXT NOT NULL,
    received INTEGER NOT NULL,
    total INTEGER NOT NULL,
    started INTEGER NOT NULL,
    ended INTEGER NOT NULL,
    state TEXT NOT NULL,
    reason TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS downloads_by_start ON downloads (started);
)";

using sqlitefile::Statement;
using download::End;

// How each end is written in the file, in the order of End.
constexpr const char* states[] = {"running", "done", "cancelled", "failed", "interrupted"};

const char* state_of(End end)
{
    // Indexed by the enum's value, so states must stay in End's order.
    return states[static_cast<int>(end)];
}

// A state the file holds that this version does not know reads as interrupted;
// so does a download still running there, of a run that is over.
End end_of(const std::string& state)
{
    // The loop starts at 1, so "running" is never matched and reads as interrupted, as does any
    // unknown text.
    for (int i = 1; i < static_cast<int>(std::size(states)); ++i)
        if (state == states[i])
            return static_cast<End>(i);
    return End::interrupted;
}

bool own_table(const std::string& table)
{
    return table == "downloads";
}

bool make_tables(sqlite3* db)
{
    return sqlite3_exec(db, schema, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::int64_t system_clock()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

// Ids are made here, not by the file, so that a download is known by its id
// before its row is written; two copies of the program may add at once.
std::int64_t fresh_id()
{
    // The high 31 bits come from one random number with its top bit cleared, and the low 32 bits
    // from another, so every id is non-negative as an int64.
    return (static_cast<std::int64_t>(g_random_int() & 0x7fffffff) << 32) | g_random_int();
}

std::vector<DownloadList::Entry> read_entries(sqlite3* db)
{
    std::vector<DownloadList::Entry> entries;
    if (!db)
        return entries;
    Statement query(db, "SELECT id, name, folder, address, received, total, started, ended, state, reason "
                        "FROM downloads ORDER BY started DESC, rowid DESC LIMIT ?");
    // Reads only the newest keep_entries rows, newest start first; rowid breaks ties between equal
    // start seconds.
    query.bind(std::int64_t{DownloadList::keep_entries});
    while (query.row()) {
        DownloadList::Entry entry;
        entry.id = query.integer(0);
        entry.name = query.text(1);
        entry.folder = query.text(2);
        entry.address = query.text(3);
        entry.received = static_cast<std::uint64_t>(query.integer(4));
        entry.total = static_cast<std::uint64_t>(query.integer(5));
        entry.started = query.integer(6);
        entry.ended = query.integer(7);
        entry.end = end_of(query.text(8));
        entry.reason = query.text(9);
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace

std::string DownloadList::Entry::path() const
{
    gchar* path = g_build_filename(folder.c_str(), name.c_str(), nullptr);
    std::string built = path;
    g_free(path);
    return built;
}

DownloadList::DownloadList(std::string path, Clock clock)
    : clock_(clock ? std::move(clock) : Clock(system_clock)), file_(std::move(path), own_table, make_tables)
{
}

void DownloadList::open()
{
    if (opened_)
        return;
    opened_ = true;
    file_.open();
    file_.write([](sqlite3* db) {
        // In SQLite, LIMIT -1 means no limit, so this deletes every row past the newest
        // keep_entries, in the same order that read_entries uses.
        return Statement(db, "DELETE FROM downloads WHERE id IN "
                             "(SELECT id FROM downloads ORDER BY started DESC, rowid DESC LIMIT -1 OFFSET ?)")
            .bind(std::int64_t{keep_entries})
            .run();
    });
    // The result comes back later through read(); entries added or removed in the meantime are
    // reconciled there.
    file_.read<std::vector<Entry>>("entries", read_entries,
                                   [this](std::vector<Entry> earlier) { read(std::move(earlier)); });
}

// This run's downloads stay first, and as they are now. The file was read
// as it stood when the read was asked for: one removed since is left out.
void DownloadList::read(std::vector<Entry> earlier)
{
    loaded_ = true;
    // Ids removed before the read arrived, and every entry this run already holds, are skipped. A
    // removed row therefore does not return, no id appears twice, and removed_ is no longer
    // needed.
    std::set<std::int64_t> known(removed_.begin(), removed_.end());
    for (const Entry& entry : entries_)
        known.insert(entry.id);
    removed_.clear();
    for (Entry& entry : earlier)
        if (!known.count(entry.id))
            entries_.push_back(std::move(entry));
    // Any non-empty text that sqlitefile::notice gives about the file's check is passed on through
    // notice_.
    const std::string told = sqlitefile::notice(
        file_.checked(), {"Soubor se seznamem stažených souborů", "Seznam se ukládá do nového souboru.",
                          "seznam stažených souborů se proto uchová jen do ukončení programu."});
    if (!told.empty())
        notice_.emit(told);
    changed_.emit();
}

std::int64_t DownloadList::add(const std::string& name, const std::string& folder, const std::string& address,
                               std::uint64_t total, std::function<void()> cancel)
{
    Entry entry;
    entry.id = fresh_id();
    entry.name = name;
    entry.folder = folder;
    entry.address = address;
    entry.total = total;
    entry.started = clock_();
    // New downloads go to the front, since the list is newest first.
    entries_.insert(entries_.begin(), entry);
    cancels_.emplace_back(entry.id, std::move(cancel));
    write_entry(entry);
    open();
    changed_.emit();
    return entry.id;
}

void DownloadList::received(std::int64_t id, std::uint64_t bytes, std::uint64_t total)
{
    Entry* found = entry(id);
    // Updates for an unknown or ended id are dropped, and a total of 0 keeps the one already
    // known. Progress is kept in memory only; the row is written again at the end.
    if (!found || found->end != End::running)
        return;
    found->received = bytes;
    if (total)
        found->total = total;
    entry_changed_.emit(id);
}

void DownloadList::ended(std::int64_t id, End end, const std::string& reason, const std::string& name,
                         std::uint64_t bytes)
{
    // The cancel is dropped even when the entry is gone or has already ended, so cancels_ never
    // keeps a stale callback.
    std::erase_if(cancels_, [id](const auto& c) { return c.first == id; });
    Entry* found = entry(id);
    // Only the first end counts; a later one for the same id is ignored.
    if (!found || found->end != End::running)
        return;
    found->end = end;
    found->reason = reason;
    if (!name.empty())
        found->name = name;
    found->received = bytes;
    // A done download's total becomes the bytes written, so list_size_text shows the real size.
    if (end == End::done)
        found->total = bytes;
    found->ended = clock_();
    write_entry(*found);
    entry_changed_.emit(id);
}

void DownloadList::cancel(std::int64_t id)
{
    for (const auto& [running, cancel] : cancels_)
        if (running == id && cancel) {
            // The cancel may end the download at once, and so change cancels_.
            auto stop = cancel;
            stop();
            return;
        }
}

void DownloadList::remove(std::int64_t id)
{
    // Before the earlier rows are read, the id is noted so that read() does not add it back.
    if (!loaded_)
        removed_.push_back(id);
    std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
    file_.write([id](sqlite3* db) { return Statement(db, "DELETE FROM downloads WHERE id = ?").bind(id).run(); });
    changed_.emit();
}

void DownloadList::clear()
{
    std::vector<std::int64_t> over;
    for (const Entry& entry : entries_)
        if (entry.end != End::running)
            over.push_back(entry.id);
    if (!loaded_)
        removed_.insert(removed_.end(), over.begin(), over.end());
    std::erase_if(entries_, [](const Entry& e) { return e.end != End::running; });
    // Those of another copy of the program still running, and those this
    // list never read, stay: only what the user saw goes.
    file_.write([over](sqlite3* db) {
        Statement remove(db, "DELETE FROM downloads WHERE id = ?");
        // Stops at the first failed delete and reports false for the whole write.
        for (std::int64_t id : over)
            if (!remove.bind(id).run())
                return false;
        return true;
    });
    changed_.emit();
}

void DownloadList::interrupt_running()
{
    // Only downloads holding a cancel here, which add() registered, are marked. Running rows read
    // from the file stay as they are.
    for (Entry& entry : entries_)
        if (entry.end == End::running && std::any_of(cancels_.begin(), cancels_.end(),
                                                     [&](const auto& c) { return c.first == entry.id; })) {
            entry.end = End::interrupted;
            entry.ended = clock_();
            write_entry(entry);
        }
    // Once cleared, a late ended() for these ids finds no cancel, and it is ignored anyway because
    // their entries are no longer running.
    cancels_.clear();
}

const DownloadList::Entry* DownloadList::find(std::int64_t id) const
{
    for (const Entry& entry : entries_)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

DownloadList::Entry* DownloadList::entry(std::int64_t id)
{
    // Reuses the const lookup; the entries themselves are not const, so the cast is allowed.
    return const_cast<Entry*>(static_cast<const DownloadList*>(this)->find(id));
}

void DownloadList::write_entry(const Entry& entry)
{
    // The entry is captured by copy, because it may change or be removed before the queued write
    // runs.
    file_.write([entry](sqlite3* db) {
        // On an existing id, the row keeps its folder, address and start time; every other column
        // is overwritten.
        return Statement(db, "INSERT INTO downloads (id, name, folder, address, received, total, started, ended, "
                             "state, reason) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                             "ON CONFLICT (id) DO UPDATE SET name = excluded.name, received = excluded.received, "
                             "total = excluded.total, ended = excluded.ended, state = excluded.state, "
                             "reason = excluded.reason")
            .bind(entry.id)
            .bind(entry.name)
            .bind(entry.folder)
            .bind(entry.address)
            .bind(static_cast<std::int64_t>(entry.received))
            .bind(static_cast<std::int64_t>(entry.total))
            .bind(entry.started)
            .bind(entry.ended)
            .bind(std::string(state_of(entry.end)))
            .bind(entry.reason)
            .run();
    });
}

bool DownloadList::flush(std::chrono::milliseconds most)
{
    return file_.flush(most);
}
