#include "platform/shell.h"

#include <giomm.h>

void open_in_default_browser(const std::string& uri)
{
    try {
        Gio::AppInfo::launch_default_for_uri(uri);
    } catch (const Glib::Error&) {
        // Nothing is reported when the desktop cannot open it.
    }
}
