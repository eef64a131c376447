// Where the lists are, and what they are when compiled (contentfilter.h).
#include "engine/contentfilter.h"

#include <glib/gstdio.h>
#include <glibmm.h>

namespace contentfilter {

namespace {

// Raised whenever the rules made of the same lists change.
constexpr const char* converter_version = "1";

constexpr const char* lists_folder =
    "mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/uBlock0@raymondhill.net/assets/thirdparties/easylist";
constexpr const char* list_names[] = {"easylist.txt", "easyprivacy.txt"};

}  // namespace

const char* const no_lists_notice =
    "Reklamy a sledování se neblokují: seznamy EasyList a EasyPrivacy (balíček webext-ublock-origin-firefox) "
    "nejsou nainstalované.";

std::vector<std::string> list_files(const std::vector<std::string>& data_dirs)
{
    for (const std::string& dir : data_dirs) {
        std::vector<std::string> files;
        for (const char* name : list_names) {
            std::string file = Glib::build_filename(dir, lists_folder, name);
            if (Glib::file_test(file, Glib::FILE_TEST_IS_REGULAR))
                files.push_back(std::move(file));
        }
        if (!files.empty())
            return files;
    }
    return {};
}

std::string fingerprint(const std::vector<std::string>& files)
{
    std::string text = std::string("converter ") + converter_version + "\n";
    for (const std::string& file : files) {
        GStatBuf info;
        if (g_stat(file.c_str(), &info) != 0)
            continue;
        // A package's update replaces the file: another inode, whatever its
        // size and time.
        text += file + " " + std::to_string(info.st_ino) + " " + std::to_string(info.st_size) + " " +
                std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + "\n";
    }
    return text;
}

}  // namespace contentfilter
