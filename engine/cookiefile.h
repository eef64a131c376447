#pragma once
// The cookie file, looked at before its cookies are read: a file that is
// damaged, or that cannot be written, would lose every cookie of the run
// unseen, and a link to another program's database would get a cookie table
// written into it. Such a file is moved aside (renamed in its folder, never
// deleted) so that a fresh one is started in its place; one another program
// holds is left as it is.
#include <string>

#include "engine/sqlitefile.h"

namespace cookiefile {

using Outcome = sqlitefile::Outcome;
using Checked = sqlitefile::Checked;

// Whether a table may be in the cookie file: the engine's cookie table alone.
bool own_table(const std::string& table);

// Looks at the file at the path and moves it aside when it is not a cookie
// database that can be written (a link, a folder, a damaged or foreign
// database, a file that cannot be written).
Checked prepare(const std::string& path);

// What the user is told of it (Czech), empty when there is nothing to tell.
std::string notice(const Checked& checked);

}  // namespace cookiefile
