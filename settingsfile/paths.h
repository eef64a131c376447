#pragma once
#include <string>

namespace paths {

// Full path of the running executable.
std::string executable();

// The executable's directory with its trailing separator.
std::string executable_dir();

// The program's folder in the user's data folder (XDG_DATA_HOME), where
// cookies, sites' data and the history of pages visited are kept.
std::string data_dir();

// The path as text for the user: a folder name that is not UTF-8 must not
// turn a message into invalid text.
std::string display_name(const std::string& path);

}  // namespace paths
