/*
 * Keeps the remembered permission answers in a map in memory and mirrors every change into an
 * SQLite table through DatabaseFile, each change as a queued closure owning copies of its values.
 * open() has the file read once; read() then lays the file's rows under the changes made
 * meanwhile, recorded in early_ and forgot_all_early_, and marks the answers known. Until then
 * find() gives nothing, though keep() and forget() already change the map.
 */
#include "engine/siteanswers.h"

#include <glib.h>
#include <sqlite3.h>

#include <utility>

#include "engine/sqlitefile.h"

namespace {

using sqlitefile::Statement;

// The primary key makes each origin and kind one row, which the upsert in keep() names as its
// conflict target.
constexpr const char* schema = R"(
CREATE TABLE IF NOT EXISTS answers (
    origin TEXT NOT NULL,
    kind TEXT NOT NULL,
    answer INTEGER NOT NULL,
    PRIMARY KEY (origin, kind));
)";

// The kinds as the file names them: a later order of the kinds keeps the file's meaning.
constexpr std::pair<SiteAnswers::Kind, const char*> kind_names[] = {
    {SiteAnswers::Kind::Location, "location"},
    {SiteAnswers::Kind::Notifications, "notifications"},
};

// Nullptr for a kind with no file name; keeps(), keep() and forget() use that to refuse such
// kinds.
const char* name_of(SiteAnswers::Kind kind)
{
    for (const auto& [known, name] : kind_names)
        if (known == kind)
            return name;
    return nullptr;
}

// A row whose kind name is not in the table gives none and is skipped when the file is read.
std::optional<SiteAnswers::Kind> kind_named(const std::string& name)
{
    for (const auto& [kind, known] : kind_names)
        if (name == known)
            return kind;
    return std::nullopt;
}

bool make_tables(sqlite3* db)
{
    return sqlite3_exec(db, schema, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool own_table(const std::string& table)
{
    return table == "answers";
}

}  // namespace

SiteAnswers::SiteAnswers(std::string path) : file_(std::move(path), own_table, make_tables) {}

SiteAnswers::~SiteAnswers() = default;

bool SiteAnswers::keeps(Kind kind)
{
    return name_of(kind) != nullptr;
}

void SiteAnswers::open()
{
    if (opened_)
        return;
    opened_ = true;
    file_.open();
    file_.read<std::map<Key, int>>(
        "answers",
        [](sqlite3* db) {
            std::map<Key, int> kept;
            // Without a usable database the kept map is empty, so after read() only the answers
            // given this run remain.
            if (!db)
                return kept;
            Statement query(db, "SELECT origin, kind, answer FROM answers");
            while (query.row())
                if (auto kind = kind_named(query.text(1)))
                    kept.emplace(Key{query.text(0), *kind}, static_cast<int>(query.integer(2)));
            return kept;
        },
        [this](std::map<Key, int> kept) { read(std::move(kept)); });
}

void SiteAnswers::read(std::map<Key, int> kept)
{
    // Example: the file holds a refusal for an origin's location and forget() was called for it
    // before the read; early_ holds none for that key, so it is erased below although the file had
    // it.
    answers_ = forgot_all_early_ ? std::map<Key, int>{} : std::move(kept);
    for (const auto& [key, answer] : early_) {
        if (answer)
            answers_[key] = *answer;
        else
            answers_.erase(key);
    }
    early_.clear();
    // Set before the signal so handlers calling find() already get answers.
    known_ = true;
    known_signal_.emit();
}

std::optional<int> SiteAnswers::find(Kind kind, const std::string& origin) const
{
    if (!known_)
        return std::nullopt;
    auto found = answers_.find({origin, kind});
    if (found == answers_.end())
        return std::nullopt;
    return found->second;
}

std::vector<SiteAnswers::Answer> SiteAnswers::all() const
{
    std::vector<Answer> out;
    for (const auto& [key, answer] : answers_)
        out.push_back({key.second, key.first, answer});
    return out;
}

void SiteAnswers::keep(Kind kind, const std::string& origin, int answer)
{
    const char* name = name_of(kind);
    // An unknown kind or an empty origin is ignored: nothing is stored, written or signalled.
    if (!name || origin.empty())
        return;
    answers_[{origin, kind}] = answer;
    if (!known_)
        early_[{origin, kind}] = answer;
    file_.write([origin, name = std::string(name), answer](sqlite3* db) {
        return Statement(db, "INSERT INTO answers (origin, kind, answer) VALUES (?, ?, ?) "
                             "ON CONFLICT (origin, kind) DO UPDATE SET answer = excluded.answer")
            .bind(origin)
            .bind(name)
            .bind(std::int64_t{answer})
            .run();
    });
    changed_.emit();
}

void SiteAnswers::forget(Kind kind, const std::string& origin)
{
    const char* name = name_of(kind);
    if (!name)
        return;
    answers_.erase({origin, kind});
    if (!known_)
        early_[{origin, kind}] = std::nullopt;
    file_.write([origin, name = std::string(name)](sqlite3* db) {
        return Statement(db, "DELETE FROM answers WHERE origin = ? AND kind = ?").bind(origin).bind(name).run();
    });
    changed_.emit();
}

void SiteAnswers::forget_all()
{
    answers_.clear();
    if (!known_) {
        early_.clear();
        // Earlier early changes are dropped since the flag already discards all the file had;
        // changes made after this are recorded into early_ again and replayed over the empty map.
        forgot_all_early_ = true;
    }
    file_.write([](sqlite3* db) { return Statement(db, "DELETE FROM answers").run(); });
    changed_.emit();
}

std::string SiteAnswers::notice(const sqlitefile::Checked& checked)
{
    return sqlitefile::notice(checked, {"Soubor se zapamatovanými oprávněními webů", "Weby se vás zeptají znovu.",
                                        "odpovědi se proto zapamatují jen do ukončení programu."});
}

bool SiteAnswers::flush(std::chrono::milliseconds most)
{
    return file_.flush(most);
}
