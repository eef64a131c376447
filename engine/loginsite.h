#pragma once
// Which site a saved login belongs to. A login is kept for, and given back
// to, exactly one site: scheme, host and port, so that one saved on an
// https: page never goes to the http: page of the same host, nor to another
// port of it.
#include <string>

namespace loginsite {

// "scheme://host:port" of an http: or https: address, lower-case, the port
// written out also when it is the scheme's own (an IPv6 host in brackets);
// empty for any other address, which has no logins.
std::string site_of(const std::string& uri);

// The host of a site as the user is asked about it.
std::string host_of(const std::string& site);

}  // namespace loginsite
