#include "engine/loginsite.h"

#include <glib.h>

namespace loginsite {

namespace {

struct Parts {
    std::string scheme, host;
    int port = -1;
};

bool parse(const std::string& uri, Parts& parts)
{
    GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!parsed)
        return false;
    const char* scheme = g_uri_get_scheme(parsed);
    const char* host = g_uri_get_host(parsed);
    parts.scheme = scheme ? scheme : "";
    parts.host = host ? host : "";
    parts.port = g_uri_get_port(parsed);
    g_uri_unref(parsed);
    for (std::string* text : {&parts.scheme, &parts.host})
        for (char& c : *text)
            c = g_ascii_tolower(c);
    return true;
}

}  // namespace

std::string site_of(const std::string& uri)
{
    Parts parts;
    if (!parse(uri, parts) || parts.host.empty())
        return {};
    int port = parts.port;
    if (parts.scheme == "http")
        port = port < 0 ? 80 : port;
    else if (parts.scheme == "https")
        port = port < 0 ? 443 : port;
    else
        return {};
    const bool ipv6 = parts.host.find(':') != std::string::npos;
    const std::string host = ipv6 ? "[" + parts.host + "]" : parts.host;
    return parts.scheme + "://" + host + ":" + std::to_string(port);
}

std::string host_of(const std::string& site)
{
    Parts parts;
    if (!parse(site, parts))
        return {};
    return parts.host.find(':') != std::string::npos ? "[" + parts.host + "]" : parts.host;
}

}  // namespace loginsite
