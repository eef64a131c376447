/*
 * Keeps the favourites in memory and mirrors each change to one SQLite table through DatabaseFile.
 * open() reads the stored list on the file's thread, together with each entry's folded search
 * text, and read() merges it into memory on the window's thread. list_ and folded_ stay parallel
 * by index: add, rename, move and remove change both, queue a write and emit changed_. rename,
 * move and remove do nothing until the list is known; add works at once and opens the file itself.
 */
#include "engine/favourites.h"

#include <glib.h>
#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "engine/history.h"
#include "engine/sqlitefile.h"

namespace {

// A favourite a row, its place in the user's order the position.
constexpr const char* schema = R"(
CREATE TABLE IF NOT EXISTS favourites (
    address TEXT PRIMARY KEY,
    title TEXT NOT NULL DEFAULT '',
    position INTEGER NOT NULL);
)";

using sqlitefile::Statement;

bool make_tables(sqlite3* db)
{
    return sqlite3_exec(db, schema, nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

// Any table of the program's own may be in the file, also one a later
// version adds.
Favourites::Favourites(std::string path) : file_(std::move(path), {}, make_tables) {}

Favourites::~Favourites() = default;

void Favourites::open()
{
    // std::exchange returns the old flag, so only the first call goes on to open and read.
    if (std::exchange(opened_, true))
        return;
    file_.open();
    // Folded there too: the window's thread only takes the answer in.
    file_.read<Stored>(
        "list",
        [](sqlite3* db) {
            Stored stored;
            // Favourites with the same position come out in insertion order.
            Statement query(db, "SELECT address, title FROM favourites ORDER BY position, rowid");
            while (query.row()) {
                stored.list.push_back({query.text(0), query.text(1)});
                // The folded text is built here on the file's thread, so the window gets the list
                // ready to search.
                stored.folded.push_back(History::folded_page(stored.list.back().address, stored.list.back().title));
            }
            return stored;
        },
        [this](Stored stored) { read(std::move(stored)); });
}

// Those added before the list was read go after it; the file has them
// there already, unless another copy of the program had them too.
void Favourites::read(Stored stored)
{
    for (std::size_t i = 0; i < list_.size(); ++i)
        if (std::none_of(stored.list.begin(), stored.list.end(),
                         [&](const Favourite& f) { return f.address == list_[i].address; })) {
            // Moving out of list_ is harmless because list_ is replaced a few lines below;
            // folded_[i] goes with it to keep the two vectors parallel.
            stored.list.push_back(std::move(list_[i]));
            stored.folded.push_back(std::move(folded_[i]));
        }
    list_ = std::move(stored.list);
    folded_ = std::move(stored.folded);
    known_ = true;
    changed_.emit();
}

bool Favourites::add(const std::string& address, const std::string& title)
{
    open();
    // Before the list is known this sees only this run's additions. A duplicate of a stored
    // address is then stopped by ON CONFLICT DO NOTHING in the file, and read() keeps a single
    // copy in memory.
    if (address.empty() || std::any_of(list_.begin(), list_.end(), [&](const Favourite& f) {
            return f.address == address;
        }))
        return false;
    const std::string kept = History::kept_title(title);
    list_.push_back({address, kept});
    folded_.push_back(History::folded_page(address, kept));
    // After the last, whatever the file holds by now (another copy's too).
    file_.write([address, kept](sqlite3* db) {
        // An empty table gives position 1; positions 1, 2 and 5 give 6. The WHERE clause is there
        // because SQLite needs it before ON CONFLICT in an INSERT … SELECT.
        return Statement(db, "INSERT INTO favourites (address, title, position) "
                             "SELECT ?, ?, coalesce(max(position), 0) + 1 FROM favourites WHERE true "
                             "ON CONFLICT (address) DO NOTHING")
            .bind(address)
            .bind(kept)
            .run();
    });
    changed_.emit();
    return true;
}

void Favourites::rename(std::size_t place, const std::string& title)
{
    if (!known_ || place >= list_.size())
        return;
    Favourite& favourite = list_[place];
    const std::string kept = History::kept_title(title);
    // A title that is the same after cutting writes nothing and emits no signal.
    if (kept == favourite.title)
        return;
    favourite.title = kept;
    folded_[place] = History::folded_page(favourite.address, kept);
    file_.write([address = favourite.address, kept](sqlite3* db) {
        return Statement(db, "UPDATE favourites SET title = ? WHERE address = ?").bind(kept).bind(address).run();
    });
    changed_.emit();
}

void Favourites::move(std::size_t place, int by)
{
    // by = -1 at place 0 wraps to the largest size_t, so the size check below rejects it.
    const std::size_t other = place + static_cast<std::size_t>(by);
    if (!known_ || (by != -1 && by != 1) || place >= list_.size() || other >= list_.size())
        return;
    std::swap(list_[place], list_[other]);
    std::swap(folded_[place], folded_[other]);
    write_order();
    changed_.emit();
}

// The whole order, as this copy of the program has it: they are few.
void Favourites::write_order()
{
    std::vector<std::string> order;
    for (const Favourite& favourite : list_)
        order.push_back(favourite.address);
    file_.write([order](sqlite3* db) {
        Statement update(db, "UPDATE favourites SET position = ? WHERE address = ?");
        // Positions start at 1, the same as add() gives an empty table. The first failed update
        // ends the write as failed.
        for (std::size_t i = 0; i < order.size(); ++i)
            if (!update.bind(static_cast<std::int64_t>(i + 1)).bind(order[i]).run())
                return false;
        return true;
    });
}

void Favourites::remove(std::size_t place)
{
    if (!known_ || place >= list_.size())
        return;
    const std::string address = list_[place].address;
    // Both vectors lose the same index, so they stay parallel.
    list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(place));
    folded_.erase(folded_.begin() + static_cast<std::ptrdiff_t>(place));
    file_.write([address](sqlite3* db) {
        return Statement(db, "DELETE FROM favourites WHERE address = ?").bind(address).run();
    });
    changed_.emit();
}

std::vector<Favourites::Favourite> Favourites::matching(const std::string& typed, std::size_t limit) const
{
    std::vector<Favourite> found;
    const std::string key = History::folded(typed);
    // Text that folds to nothing, such as an empty string, finds nothing.
    if (key.empty())
        return found;
    // With a limit of 0 the loop never runs.
    for (std::size_t i = 0; i < list_.size() && found.size() < limit; ++i)
        if (folded_[i].find(key) != std::string::npos)
            found.push_back(list_[i]);
    return found;
}

std::string Favourites::take_notice()
{
    if (!known_ || notice_taken_)
        return {};
    std::string text = sqlitefile::notice(
        file_.checked(), {"Soubor s oblíbenými stránkami", "Oblíbené stránky se ukládají do nového souboru.",
                          "oblíbené stránky se proto uchovají jen do ukončení programu."});
    // An empty text does not count as taken, so a later call can still return the notice.
    notice_taken_ = !text.empty();
    return text;
}

bool Favourites::flush(std::chrono::milliseconds most)
{
    return file_.flush(most);
}
