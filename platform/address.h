#pragma once
#include <string>

// Completes an address typed without a scheme: "blank" opens about:blank; a
// host name, an IP address or host:port (each optionally followed by a path)
// gets "http://"; an absolute path becomes a file: address. Anything else is
// returned unchanged, for the engine to load or to show its error page for.
std::string complete_address(const std::string& typed);
