#pragma once
// A database file of the user's data folder, looked at before it is used,
// and the one way the program runs statements on such a file.
//
// A file SQLite finds damaged, or one that is not ours to write (a link, a
// folder, another program's database, one that cannot be written), would
// lose everything written to it unseen, or get our tables written into
// someone else's data. Such a file is moved aside (renamed in its folder,
// never deleted) together with its journal, so that a fresh one is started
// in its place. A file another program holds is not damaged: it is left as
// it is, to be tried again.
#include <cstdint>
#include <functional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlitefile {

enum class Outcome {
    usable,       // a database that can be used, or none yet
    moved_aside,  // it was not usable and is kept under another name
    unusable,     // it was not usable and could not be moved: nothing is kept past the run
    busy,         // another program holds it: left as it is, to be looked at again later
};

struct Checked {
    Outcome outcome;
    // The name it was moved to (moved_aside), the reason it could not be
    // used (unusable, busy).
    std::string detail;
};

// Which tables the file may hold besides SQLite's own; any, when empty.
using TableCheck = std::function<bool(const std::string& table)>;

// Looks at the file at the path and moves it aside (with its -wal, -shm and
// -journal) when it is not a database of ours that can be written. A
// usable file is left in WAL mode, so that two copies of the program can
// use it; a fresh one is made when there is none.
Checked prepare(const std::string& path, const TableCheck& own_table = {});

// What the user is told of a file that was not usable (Czech), empty when
// there is nothing to tell: "<file> byl poškozený ... odložen jako „…“.
// <fresh>" or "<file> nelze použít ani odložit, <lost>".
struct Told {
    const char* file;   // "Soubor s cookies"
    const char* fresh;  // "Cookies se ukládají do nového souboru."
    const char* lost;   // "cookies se proto uchovají jen do ukončení programu."
};
std::string notice(const Checked& checked, const Told& told);

// Opens a file prepare() found usable, for reading and writing: never
// through a link, waiting a moment for a write of another copy of the
// program to end. Null when it cannot be opened.
sqlite3* open(const std::string& path);

// Whether a failure with this SQLite result code passes by itself: another
// program holds the file, or the disk is full or failing for now. What
// failed so is tried again; anything else would fail again.
bool passes(int result);

// One statement, its parameters bound in order (always as parameters, never
// in the text), finalised when it goes. A statement that did not prepare
// runs as one that failed.
class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(const std::string& text);
    Statement& bind(std::int64_t number);
    Statement& bind(double number);
    // The next row of the answer: false at its end or on an error.
    bool row();
    // Runs a statement that answers nothing, and makes it ready to be bound
    // and run again; true when it ran to its end.
    bool run();
    // The result code of the last step.
    int result() const { return result_; }

    std::string text(int column) const;
    std::int64_t integer(int column) const;
    double number(int column) const;

private:
    sqlite3_stmt* statement_ = nullptr;
    int bound_ = 0;
    int result_;
};

}  // namespace sqlitefile
