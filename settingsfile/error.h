#pragma once
// The one error type of the program: whatever the platform refuses (a settings
// file that cannot be written, a web view command that cannot be done) is
// raised as a PlatformError, ends the handler that caused it, and is shown by
// the application's error report (errorreport.h).
#include <stdexcept>
#include <string>

class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
