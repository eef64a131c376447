#pragma once
#include <string>

namespace paths {

// Full path of the running executable.
std::string executable();

// The executable's directory with its trailing separator.
std::string executable_dir();

}  // namespace paths
