#include "engine/cookiefile.h"

#include <glib.h>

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
    switch (checked.outcome) {
    case Outcome::usable:
    case Outcome::busy:
        break;
    case Outcome::moved_aside: {
        gchar* name = g_path_get_basename(checked.detail.c_str());
        const std::string text = "Soubor s cookies byl poškozený nebo nešel zapisovat, a proto byl odložen jako „" +
                                 std::string(name) + "“. Cookies se ukládají do nového souboru.";
        g_free(name);
        return text;
    }
    case Outcome::unusable:
        return "Soubor s cookies nelze použít ani odložit, cookies se proto uchovají jen do ukončení programu.";
    }
    return {};
}

}  // namespace cookiefile
