#include "settingsfile/paths.h"

#include <glib.h>

#include <filesystem>

namespace paths {

std::string executable()
{
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string executable_dir()
{
    return std::filesystem::path(executable()).parent_path().string() + "/";
}

std::string display_name(const std::string& path)
{
    gchar* name = g_filename_display_name(path.c_str());
    std::string out(name);
    g_free(name);
    return out;
}

}  // namespace paths
