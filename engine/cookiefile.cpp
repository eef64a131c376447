/*
 * Applies sqlitefile's checks and notices to the cookie file: a database counts as its own only
 * when every table it holds is moz_cookies, and notices carry the cookie file's Czech wording.
 */
#include "engine/cookiefile.h"

namespace cookiefile {

bool own_table(const std::string& table)
{
    return table == "moz_cookies";
}

Checked prepare(const std::string& path)
{
    return sqlitefile::prepare(path, own_table);
}

std::string notice(const Checked& checked)
{
    return sqlitefile::notice(checked, {"Soubor s cookies", "Cookies se ukládají do nového souboru.",
                                        "cookies se proto uchovají jen do ukončení programu."});
}

}  // namespace cookiefile
