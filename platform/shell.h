#pragma once
#include <string>

// Asks the desktop to open an address in the user's default web browser
// (through GIO's URI launcher, never a shell). The result is not reported.
void open_in_default_browser(const std::string& uri);
