#include "engine/address.h"

#include <glib.h>

#include <cctype>
#include <optional>
#include <string_view>

namespace {

bool is_alpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

bool all_digits(std::string_view s, std::size_t max_len)
{
    if (s.empty() || s.size() > max_len)
        return false;
    for (char c : s)
        if (!is_digit(c))
            return false;
    return true;
}

// "scheme:..." but not "host:port...", nor a word followed by a colon and
// a blank ("Praha: počasí"), which no address has.
bool has_scheme(const std::string& s)
{
    if (s.empty() || !is_alpha(s[0]))
        return false;
    std::size_t i = 1;
    while (i < s.size() && (is_alnum(s[i]) || s[i] == '+' || s[i] == '.' || s[i] == '-'))
        ++i;
    if (i >= s.size() || s[i] != ':')
        return false;
    std::string_view rest(s);
    rest.remove_prefix(i + 1);
    if (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        return false;
    return !all_digits(rest.substr(0, rest.find_first_of("/?#")), 5);
}

bool is_label(std::string_view label)
{
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
        return false;
    for (char c : label)
        if (!is_alnum(c) && c != '-')
            return false;
    return true;
}

// localhost, a dotted host name or IPv4 address, or a bracketed IPv6 address,
// with an optional port and path.
bool is_host(const std::string& s)
{
    std::string_view authority(s);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    std::string_view host = authority;
    if (!host.empty() && host.front() == '[') {
        auto close = host.find(']');
        if (close == std::string_view::npos)
            return false;
        for (char c : host.substr(1, close - 1))
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
                return false;
        auto port = host.substr(close + 1);
        return port.empty() || (port.front() == ':' && all_digits(port.substr(1), 5));
    }
    // With a port, one label is a host too ("router:8080"); without, it is
    // a word.
    bool port = false;
    if (auto colon = host.rfind(':'); colon != std::string_view::npos) {
        if (!all_digits(host.substr(colon + 1), 5))
            return false;
        host = host.substr(0, colon);
        port = true;
    }
    // A name may end in the root's dot ("a.cz.", "localhost."); a lone word
    // and a dot ends a sentence.
    if (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    if (host.size() == 9 && g_ascii_strncasecmp(host.data(), "localhost", 9) == 0)
        return true;
    int labels = 0;
    while (true) {
        auto dot = host.find('.');
        if (!is_label(host.substr(0, dot)))
            return false;
        ++labels;
        if (dot == std::string_view::npos)
            break;
        host.remove_prefix(dot + 1);
    }
    return labels >= 2 || port;
}

// An IPv6 address typed without its brackets ("::1", "fe80::1/x"), which
// an address needs: its colons would read as a scheme or a port. With a port
// it would be another address ("::1:8080" is one), so a port needs brackets.
std::optional<std::string> bare_ipv6_address(const std::string& s)
{
    const std::size_t end = s.find_first_of("/?#");
    const std::string host = s.substr(0, end);
    if (host.find(':') == std::string::npos || !g_hostname_is_ip_address(host.c_str()))
        return std::nullopt;
    std::string address = "http://[";
    for (char c : host)
        address += c == '%' ? std::string("%25") : std::string(1, c);  // a zone, as in "fe80::1%eth0"
    address += ']';
    if (end != std::string::npos)
        address += s.substr(end);
    return address;
}

std::string trimmed(std::string_view text)
{
    while (!text.empty() && g_ascii_isspace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && g_ascii_isspace(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// Without a search address (or with one that is no web address) the engine
// gets the text as it was typed.
std::string search_for(const std::string& typed, const std::string& words,
                       const std::function<std::string()>& search_address, const std::function<void()>& refused)
{
    const std::string search = search_address();
    if (search.empty())
        return typed;
    if (!is_search_address(search)) {
        if (refused)
            refused();
        return typed;
    }
    gchar* escaped = g_uri_escape_string(words.c_str(), nullptr, FALSE);
    std::string address = search;
    if (auto at = address.find("%s"); at != std::string::npos)
        address.replace(at, 2, escaped);
    else
        address += escaped;
    g_free(escaped);
    return address;
}

}  // namespace

// A pasted address often brings blanks or a tab along; were they part of
// the text, the address would go to the search engine as words.
std::string complete_address(const std::string& typed, const std::function<std::string()>& search,
                             const std::function<void()>& refused)
{
    const std::string text = trimmed(typed);
    if (text.empty())
        return typed;
    if (text == "blank")
        return "about:blank";
    if (std::optional<std::string> address = bare_ipv6_address(text))
        return *address;
    if (has_scheme(text))
        return text;
    if (text[0] == '/') {
        if (gchar* uri = g_filename_to_uri(text.c_str(), nullptr, nullptr)) {
            std::string result = uri;
            g_free(uri);
            return result;
        }
        return text;
    }
    if (is_host(text))
        return "http://" + text;
    return search_for(typed, text, search, refused);
}

bool is_search_address(const std::string& search)
{
    const char* scheme = g_uri_peek_scheme(search.c_str());
    return scheme && (g_str_equal(scheme, "http") || g_str_equal(scheme, "https"));
}

bool engine_shows(const std::string& uri)
{
    const char* scheme = g_uri_peek_scheme(uri.c_str());
    if (!scheme)
        return true;  // not an address at all: the engine says so itself
    for (const char* shown : {"http", "https", "file", "about", "data", "blob"})
        if (g_str_equal(scheme, shown))
            return true;
    return false;
}

bool is_script_address(const std::string& uri)
{
    std::string read;
    for (char c : uri)
        if (c != '\t' && c != '\n' && c != '\r' && (!read.empty() || static_cast<unsigned char>(c) > ' '))
            read += c;
    return g_ascii_strncasecmp(read.c_str(), "javascript:", 11) == 0;
}
