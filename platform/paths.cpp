/*
 * Finds the running executable through the /proc/self/exe link.
 */
#include "platform/paths.h"

#include <filesystem>

namespace paths {

std::string executable()
{
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An unreadable link gives an empty path, so executable_dir() returns "/".
    return ec ? std::string() : p.string();
}

std::string executable_dir()
{
    return std::filesystem::path(executable()).parent_path().string() + "/";
}

}  // namespace paths
