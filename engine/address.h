#pragma once
#include <functional>
#include <string>

// Completes an address typed without a scheme: "blank" opens about:blank; a
// host name (which may end in the root's dot), an IP address or host:port
// (each optionally followed by a path) gets "http://", and an IPv6 address
// typed without its brackets gets them too; an absolute path becomes a file: address; text with a scheme
// is left as it is. Anything else is words to search for: trimmed, escaped and
// put into the search address in place of its "%s" (or after it, when it has
// none), which search() gives only when it is needed. Empty text, blanks only,
// or an empty search address leave the text unchanged, for the engine to load
// or to show its error page for. So does a search address that is not a web
// one (see is_search_address), after refused() is called once.
std::string complete_address(const std::string& typed, const std::function<std::string()>& search,
                             const std::function<void()>& refused = {});

// Whether words may be searched at the address: only http: and https: ones.
// Put into a data: or javascript: address the words would run as script, and
// into a file: one they would name a file to show.
bool is_search_address(const std::string& search);

// Whether the engine shows pages at the address itself (web, file, about,
// data and blob addresses). Others, such as mailto:, belong to the desktop's
// handler for their scheme.
bool engine_shows(const std::string& uri);

// Whether the engine would take the address for a javascript: one: it drops
// blanks and control characters before an address, and tabs and line breaks
// anywhere in it, before it reads the scheme.
bool is_script_address(const std::string& uri);
