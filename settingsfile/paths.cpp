/*
 * Locates the running executable through the /proc/self/exe link, builds the program's folder
 * under the user's data folder with GLib, and renders paths as text for display.
 */
#include "settingsfile/paths.h"

#include <glib.h>

#include <filesystem>

namespace paths {

std::string executable()
{
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    // A failed read yields empty text.
    return ec ? std::string() : p.string();
}

std::string executable_dir()
{
    return std::filesystem::path(executable()).parent_path().string() + "/";
}

std::string data_dir()
{
    gchar* dir = g_build_filename(g_get_user_data_dir(), "kormolens", nullptr);
    std::string out(dir);
    g_free(dir);
    return out;
}

std::string display_name(const std::string& path)
{
    gchar* name = g_filename_display_name(path.c_str());
    std::string out(name);
    g_free(name);
    return out;
}

}  // namespace paths
