/*
 * Launch failures surface as false instead of a Glib::Error exception.
 */
#include "platform/shell.h"

#include <giomm.h>

bool open_on_desktop(const std::string& uri)
{
    try {
        return Gio::AppInfo::launch_default_for_uri(uri);
    } catch (const Glib::Error&) {
        return false;
    }
}
