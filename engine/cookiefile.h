#pragma once
// The cookie file, looked at before the engine is given it. The engine
// writes into whatever it is named, and says nothing when it cannot: a file
// that is damaged, or that cannot be written, would lose every cookie of the
// run unseen, and a link to another program's database would get a cookie
// table written into it. Such a file is moved aside (renamed in its folder,
// never deleted) so that the engine starts a fresh one in its place.
#include <string>

namespace cookiefile {

enum class Outcome {
    usable,       // a cookie database, or none yet
    moved_aside,  // it was not usable and is kept under another name
    unusable,     // it was not usable and could not be moved: cookies last for the run only
};

struct Checked {
    Outcome outcome;
    // The name it was moved to (moved_aside), the reason it could not be
    // (unusable).
    std::string detail;
};

// Looks at the file at the path and moves it aside when it is not a cookie
// database the engine can write (a link, a folder, a damaged or foreign
// database, a file that cannot be written, one held by another program
// for longer than it takes to write a cookie).
Checked prepare(const std::string& path);

// The path with the links among its folders resolved (the file itself is
// never followed): the database is opened through it, since SQLite refuses
// a link anywhere in the path of a file it must not follow, and a home or
// data folder reached through a link is common.
std::string through_real_folder(const std::string& path);

// What the user is told of it (Czech), empty when there is nothing to tell.
std::string notice(const Checked& checked);

}  // namespace cookiefile
