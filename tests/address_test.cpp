// Completing addresses typed without a scheme, searching typed words, and
// which addresses the engine shows itself.
#include <gtest/gtest.h>

#include "engine/address.h"
#include "tests/casename.h"

namespace {

// A loopback address, so a result beginning with it can only have come from a search.
const std::string search = "http://127.0.0.1/s?q=%s";

// The search address, counting how often it was asked for.
struct SearchAddress {
    std::string address = search;
    int asked = 0;
    // The comma operator counts the call and then returns the address.
    std::string operator()() { return ++asked, address; }
};

struct AddressCase {
    const char* typed;
    const char* expected;
};

// Lets googletest show a failing case by its typed text, through case_text.
void PrintTo(const AddressCase& c, std::ostream* os)
{
    *os << case_text(c.typed);
}

// Each parameter is one typed text and the address it must complete to.
class CompleteAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(CompleteAddress, Table)
{
    SearchAddress source;
    const std::string expected = GetParam().expected;
    // std::ref hands over this very source, so its count can be checked after the call; a result
    // starting with the search prefix marks typed words, which must ask exactly once, and an
    // address must not ask at all.
    EXPECT_EQ(complete_address(GetParam().typed, std::ref(source)), expected);
    // The settings are read only for words.
    EXPECT_EQ(source.asked, expected.rfind("http://127.0.0.1/s?q=", 0) == 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, CompleteAddress,
    testing::Values(AddressCase{"blank", "about:blank"}, AddressCase{"about:blank", "about:blank"},
                    AddressCase{"http://a.cz/x", "http://a.cz/x"}, AddressCase{"https://a.cz", "https://a.cz"},
                    AddressCase{"www.seznam.cz", "http://www.seznam.cz"},
                    AddressCase{"seznam.cz/hledat?q=a", "http://seznam.cz/hledat?q=a"},
                    AddressCase{"localhost", "http://localhost"}, AddressCase{"localhost:8080", "http://localhost:8080"},
                    AddressCase{"localhost:8080/a", "http://localhost:8080/a"},
                    AddressCase{"127.0.0.1:5000/x", "http://127.0.0.1:5000/x"},
                    AddressCase{"[::1]:80/", "http://[::1]:80/"}, AddressCase{"/tmp/a b.html", "file:///tmp/a%20b.html"},
                    AddressCase{"javascript:alert(1)", "javascript:alert(1)"},
                    AddressCase{"file:///etc/hosts", "file:///etc/hosts"}, AddressCase{"foo:bar", "foo:bar"},
                    AddressCase{"mailto:jan@a.cz", "mailto:jan@a.cz"}, AddressCase{"", ""}, AddressCase{"   ", "   "},
                    AddressCase{"host.cz:99999999", "host.cz:99999999"},
                    // Blanks a paste brings around an address leave it an address.
                    AddressCase{" http://127.0.0.1:8080/page", "http://127.0.0.1:8080/page"},
                    AddressCase{"\thttp://127.0.0.1:8080/page \n", "http://127.0.0.1:8080/page"},
                    AddressCase{" a.cz:8080 ", "http://a.cz:8080"}, AddressCase{"\t127.0.0.1 ", "http://127.0.0.1"},
                    AddressCase{" [::1]:8080\t", "http://[::1]:8080"}, AddressCase{" localhost", "http://localhost"},
                    AddressCase{"localhost:8000/x ", "http://localhost:8000/x"},
                    AddressCase{"LocalHost:8000", "http://LocalHost:8000"},
                    AddressCase{"router:8080/x", "http://router:8080/x"},
                    AddressCase{" /tmp/a.html", "file:///tmp/a.html"}, AddressCase{" blank ", "about:blank"},
                    AddressCase{"\t", "\t"},
                    // IPv6 without brackets; its colons are neither a scheme nor a port.
                    AddressCase{"::1", "http://[::1]"}, AddressCase{" fe80::1\t", "http://[fe80::1]"},
                    AddressCase{"2001:db8::1/a?b#c", "http://[2001:db8::1]/a?b#c"},
                    AddressCase{"::ffff:127.0.0.1", "http://[::ffff:127.0.0.1]"},
                    AddressCase{"::1:8080", "http://[::1:8080]"},
                    AddressCase{"fe80::1%eth0", "http://[fe80::1%25eth0]"},
                    // A name ending in the root's dot.
                    AddressCase{"example.com.", "http://example.com."}, AddressCase{"localhost.", "http://localhost."},
                    AddressCase{"LOCALHOST.:8080/a", "http://LOCALHOST.:8080/a"},
                    AddressCase{" a.cz./x ", "http://a.cz./x"}, AddressCase{"127.0.0.1.", "http://127.0.0.1."}));

// Each of these is words: outer blanks are trimmed and the rest is percent-escaped into the
// placeholder, inner blanks as %20 and characters such as & = # + % / ? : too, control bytes
// included.
INSTANTIATE_TEST_SUITE_P(
    Words, CompleteAddress,
    testing::Values(AddressCase{"hello", "http://127.0.0.1/s?q=hello"},
                    AddressCase{"počasí praha", "http://127.0.0.1/s?q=po%C4%8Das%C3%AD%20praha"},
                    AddressCase{"  \tpočasí praha \n", "http://127.0.0.1/s?q=po%C4%8Das%C3%AD%20praha"},
                    AddressCase{"two words.cz", "http://127.0.0.1/s?q=two%20words.cz"},
                    AddressCase{"a&b=c#d+e%f/g?", "http://127.0.0.1/s?q=a%26b%3Dc%23d%2Be%25f%2Fg%3F"},
                    // A word, a colon and a blank is no scheme.
                    AddressCase{"Praha: počasí", "http://127.0.0.1/s?q=Praha%3A%20po%C4%8Das%C3%AD"},
                    AddressCase{"-bad.cz", "http://127.0.0.1/s?q=-bad.cz"},
                    AddressCase{"a..cz", "http://127.0.0.1/s?q=a..cz"},
                    AddressCase{" localhost words", "http://127.0.0.1/s?q=localhost%20words"},
                    AddressCase{"\tpraha ", "http://127.0.0.1/s?q=praha"},
                    // One word and a full stop ends a sentence; two stops end no name.
                    AddressCase{"Konec.", "http://127.0.0.1/s?q=Konec."},
                    AddressCase{"a.cz..", "http://127.0.0.1/s?q=a.cz.."},
                    AddressCase{"\x01\x02" "abc", "http://127.0.0.1/s?q=%01%02abc"}));

TEST(SearchAddressForms, PlaceholderSuffixOrNone)
{
    struct Case {
        std::string address;
        std::string expected;
    };
    // Only the first %s is replaced, as "/%s/%s" shows; an address without one gets the escaped
    // words appended, and an empty one returns the typed text unchanged.
    for (const Case& c : {Case{"http://127.0.0.1/s?q=%s&lang=cs", "http://127.0.0.1/s?q=a%20b&lang=cs"},
                          Case{"http://127.0.0.1/s?q=", "http://127.0.0.1/s?q=a%20b"},
                          Case{"http://127.0.0.1/%s/%s", "http://127.0.0.1/a%20b/%s"},
                          // An empty search address searches nothing.
                          Case{"", "a b"}}) {
        // Aggregate initialisation sets address and leaves asked at zero.
        SearchAddress source{c.address};
        EXPECT_EQ(complete_address("a b", std::ref(source)), c.expected) << c.address;
    }
}

// Words go only into a web search address; any other is taken as no search
// address at all, and said so once.
TEST(SearchAddressSchemes, OnlyWebAddressesSearch)
{
    struct Case {
        std::string address;
        std::string expected;
    };
    for (const Case& c : {Case{"http://127.0.0.1/s?q=%s", "http://127.0.0.1/s?q=a%20b"},
                          Case{"HTTPS://127.0.0.1/s?q=%s", "HTTPS://127.0.0.1/s?q=a%20b"},
                          Case{"hTtP://127.0.0.1/%s", "hTtP://127.0.0.1/a%20b"},
                          Case{"data:text/html,<script>%s</script>", "a b"},
                          Case{"file:///etc/%s", "a b"},
                          Case{"FILE:///etc/%s", "a b"},
                          Case{"javascript:alert('%s')", "a b"},
                          Case{"about:blank#%s", "a b"},
                          Case{"blob:http://127.0.0.1/%s", "a b"},
                          Case{"ftp://127.0.0.1/%s", "a b"},
                          Case{"https-not://127.0.0.1/%s", "a b"},
                          Case{"127.0.0.1/s?q=%s", "a b"},
                          Case{" http://127.0.0.1/s?q=%s", "a b"}}) {
        // Each case gets a fresh source, so asked and address never carry over between cases.
        SearchAddress source{c.address};
        int refused = 0;
        // The third argument is called when the search address is refused; refused counts it for
        // this case alone.
        EXPECT_EQ(complete_address("a b", std::ref(source), [&refused] { ++refused; }), c.expected) << c.address;
        // Every case whose result is the typed text must be refused exactly once, and every web
        // address never; is_search_address must agree, so the scheme test ignores case but not a
        // leading blank.
        EXPECT_EQ(refused, c.expected == "a b" ? 1 : 0) << c.address;
        EXPECT_EQ(is_search_address(c.address), c.expected != "a b") << c.address;
    }
    // Neither an empty search address nor text that is no words is refused.
    int refused = 0;
    // refused is shared by the three calls below, so the final check needs all of them to leave it
    // untouched: an empty address, text that is already an address, and blank text.
    SearchAddress empty{""};
    EXPECT_EQ(complete_address("a b", std::ref(empty), [&refused] { ++refused; }), "a b");
    SearchAddress file{"file:///etc/%s"};
    EXPECT_EQ(complete_address("http://127.0.0.1/", std::ref(file), [&refused] { ++refused; }), "http://127.0.0.1/");
    EXPECT_EQ(complete_address("  ", std::ref(file), [&refused] { ++refused; }), "  ");
    EXPECT_EQ(refused, 0);
}

TEST(CompleteAddressInput, VeryLongAndControlCharactersDoNotBreakIt)
{
    SearchAddress source;
    // A single 100000-character label with no dot is taken as words and searched whole.
    const std::string long_host(100000, 'a');
    EXPECT_EQ(complete_address(long_host, std::ref(source)), "http://127.0.0.1/s?q=" + long_host);
    const std::string dotted = std::string(50000, 'a') + ".cz";
    // A label over 63 characters is no host name.
    EXPECT_EQ(complete_address(dotted, std::ref(source)), "http://127.0.0.1/s?q=" + dotted);
    // Control bytes inside a would-be host make it words; each is escaped as % and two upper-case
    // hex digits.
    EXPECT_EQ(complete_address("a\x01\x7f.cz", std::ref(source)), "http://127.0.0.1/s?q=a%01%7F.cz");
}

TEST(EngineShows, WebAndLocalAddressesButNotOtherSchemes)
{
    // The engine shows web, file, about, data and blob addresses, the empty text and plain text,
    // while engine_shows is false for mailto, tel, ftp and an unknown scheme, in either case.
    for (const char* uri : {"http://a.cz/", "HTTPS://a.cz/", "file:///tmp/x", "about:blank", "data:text/html,x",
                            "blob:http://a.cz/1", "", "not an address"})
        EXPECT_TRUE(engine_shows(uri)) << uri;
    for (const char* uri : {"mailto:jan@a.cz", "MAILTO:jan@a.cz", "tel:+420123", "foo://bar", "ftp://a.cz/"})
        EXPECT_FALSE(engine_shows(uri)) << uri;
}

TEST(ScriptAddress, AsTheEngineReadsIt)
{
    // Leading blanks and control bytes before the scheme, and tabs, line feeds and carriage
    // returns inside it, still give a script address.
    for (const char* uri : {"javascript:alert(1)", "JavaScript:x", "  javascript:x", "\x01\x1fjavascript:x",
                            "java\tscript:x", "java\nscr\ript:x", "javascript:"})
        EXPECT_TRUE(is_script_address(uri)) << uri;
    // A space inside the scheme, text before it, a missing colon or an empty text gives none.
    for (const char* uri : {"jav ascript:x", "http://a.cz/javascript:x", "javascript", "x javascript:x", ""})
        EXPECT_FALSE(is_script_address(uri)) << uri;
}

}  // namespace
