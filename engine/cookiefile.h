#pragma once
// The cookie file, looked at before the engine is given it. The engine
// writes into whatever it is named, and says nothing when it cannot: a file
// that is damaged, or that cannot be written, would lose every cookie of the
// run unseen, and a link to another program's database would get a cookie
// table written into it. Such a file is moved aside (renamed in its folder,
// never deleted) so that the engine starts a fresh one in its place.
#include <string>

#include "engine/sqlitefile.h"

namespace cookiefile {

using Outcome = sqlitefile::Outcome;
using Checked = sqlitefile::Checked;

// Looks at the file at the path and moves it aside when it is not a cookie
// database the engine can write (a link, a folder, a damaged or foreign
// database, a file that cannot be written, one held by another program
// for longer than it takes to write a cookie).
Checked prepare(const std::string& path);

// What the user is told of it (Czech), empty when there is nothing to tell.
std::string notice(const Checked& checked);

}  // namespace cookiefile
