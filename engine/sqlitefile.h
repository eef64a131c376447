#pragma once
// A database file of the user's data folder, looked at before it is used.
// A file that is damaged, or that cannot be written, would lose everything
// written to it unseen, and a link to another program's database would get
// our tables written into it. Such a file is moved aside (renamed in its
// folder, never deleted) so that a fresh one is started in its place.
#include <functional>
#include <string>

struct sqlite3;

namespace sqlitefile {

enum class Outcome {
    usable,       // a database that can be used, or none yet
    moved_aside,  // it was not usable and is kept under another name
    unusable,     // it was not usable and could not be moved: nothing is kept past the run
};

struct Checked {
    Outcome outcome;
    // The name it was moved to (moved_aside), the reason it could not be
    // (unusable).
    std::string detail;
};

// Which tables the file may hold besides SQLite's own; any, when empty.
using TableCheck = std::function<bool(const std::string& table)>;

// Looks at the file at the path and moves it aside when it is not a
// database that can be written (a link, a folder, a damaged database, one
// with a table the check refuses, a file that cannot be written, one held
// by another program for longer than it takes to write a row). A usable
// file is left in WAL mode, so that two copies of the program can use it.
Checked prepare(const std::string& path, const TableCheck& own_table = {});

// Opens a file prepare() found usable, for reading and writing: never
// through a link, and waiting for a write of another copy of the program to
// end. Null when it cannot be opened.
sqlite3* open(const std::string& path);

}  // namespace sqlitefile
