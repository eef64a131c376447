#pragma once
#include <string>

// Asks the desktop to open an address with the application it has for the
// address's scheme (the default web browser for http:, the mail program for
// mailto:), through GIO's URI launcher, never a shell. False when the desktop
// has none or it could not be started.
bool open_on_desktop(const std::string& uri);
