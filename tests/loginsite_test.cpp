// The site a saved login belongs to: scheme, host and port, nothing less,
// and only for pages sent over http: or https:.
#include <gtest/gtest.h>

#include "casename.h"
#include "engine/loginsite.h"

namespace {

// Each row gives a case's name, the address handed to site_of, the site expected back (empty when
// the page gets no logins) and the host that host_of should take back out of that site.
struct SiteCase {
    const char* what;
    const char* uri;
    const char* site;  // empty: no logins
    const char* host;
};

class LoginSite : public testing::TestWithParam<SiteCase> {};

TEST_P(LoginSite, Table)
{
    const std::string site = loginsite::site_of(GetParam().uri);
    EXPECT_EQ(site, GetParam().site);
    if (!site.empty()) {
        EXPECT_EQ(loginsite::host_of(site), GetParam().host);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sites, LoginSite,
    testing::Values(
        SiteCase{"http's own port written out", "http://bank.cz/login?next=/", "http://bank.cz:80", "bank.cz"},
        SiteCase{"https's own port written out", "https://bank.cz/", "https://bank.cz:443", "bank.cz"},
        SiteCase{"another port another site", "http://127.0.0.1:8080/a", "http://127.0.0.1:8080", "127.0.0.1"},
        SiteCase{"the scheme's port given is the same site", "https://bank.cz:443/x", "https://bank.cz:443",
                 "bank.cz"},
        SiteCase{"case does not count", "HTTPS://Bank.CZ/", "https://bank.cz:443", "bank.cz"},
        SiteCase{"user and fragment do not count", "https://jana@bank.cz/#a", "https://bank.cz:443", "bank.cz"},
        SiteCase{"IPv6 host in brackets", "http://[::1]:8000/", "http://[::1]:8000", "[::1]"},
        SiteCase{"a file has no logins", "file:///home/jana/login.html", "", ""},
        SiteCase{"an empty page has none", "about:blank", "", ""},
        SiteCase{"a data: page has none", "data:text/html,<input type=password>", "", ""},
        SiteCase{"nor an address that is no address", "http://", "", ""}));

}  // namespace
