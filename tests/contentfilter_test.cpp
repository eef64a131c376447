// The lists' filters as the engine's content-blocker rules: each network
// filter's rule is tried on addresses (with the regular expression it
// became), what it is limited to is read from its trigger, and what cannot
// be said faithfully is seen left out.
#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <glibmm.h>

#include <regex>

#include "engine/contentfilter.h"
#include "tests/casename.h"
#include "tests/testfiles.h"

namespace {

// The text of a JSON string that starts at the quote at `at`.
std::string json_string(const std::string& json, std::size_t at)
{
    // Copies from the character after the opening quote up to the next unescaped quote, dropping
    // each backslash and keeping the character after it as it is. So the JSON text a\\.b gives
    // a\.b, a regular expression with a literal dot.
    std::string text;
    for (std::size_t i = at + 1; i < json.size() && json[i] != '"'; ++i)
        text += json[i] == '\\' ? json[++i] : json[i];
    return text;
}

// The regular expression the rule matches addresses with: its url-filter,
// or, for an exception for whole pages, the page's address it is for.
std::string regex_of(const std::string& rule)
{
    // "if-top-url":[ is 14 characters, so top + 14 lands on the quote opening the list's first
    // entry; only that entry is used.
    const auto top = rule.find("\"if-top-url\":[");
    // A whole-page exception's url-filter is .*, which matches anything, so the page address in
    // if-top-url is what tells which pages it covers.
    if (top != std::string::npos)
        return json_string(rule, top + 14);
    // "url-filter": is 13 characters, so the offset lands on the quote opening its value.
    return json_string(rule, rule.find("\"url-filter\":") + 13);
}

// regex_search finds the pattern anywhere in the address, so only anchors inside the regular
// expression tie it to the start or end. For example, start_and_end_anchors must fail on the same
// address followed by ?v=1.
bool matches(const std::string& rule, const std::string& uri)
{
    const bool case_sensitive = rule.find("\"url-filter-is-case-sensitive\":true") != std::string::npos;
    const auto flags = case_sensitive ? std::regex::ECMAScript : std::regex::ECMAScript | std::regex::icase;
    // A regular expression that std::regex cannot parse throws std::regex_error, which the
    // framework reports as a failure of the case.
    return std::regex_search(uri, std::regex(regex_of(rule), flags));
}

// One network filter given alone as a list, with the single rule it must become. exception says
// which of the two lists the rule must land in and which action it carries.
struct NetworkCase {
    const char* name;
    const char* filter;
    std::vector<const char*> blocked;      // addresses the rule matches
    std::vector<const char*> not_blocked;  // and those it does not
    std::vector<const char*> trigger;      // what else the trigger says, word for word
    bool exception = false;
};

void PrintTo(const NetworkCase& c, std::ostream* os)
{
    *os << c.name;
}

class NetworkFilter : public testing::TestWithParam<NetworkCase> {};

TEST_P(NetworkFilter, Table)
{
    const NetworkCase& c = GetParam();
    const contentfilter::Rules rules = contentfilter::convert({c.filter});
    const auto& made = c.exception ? rules.exceptions : rules.blocks;
    // ASSERT ends the case here, so front() below is never taken from an empty list.
    ASSERT_EQ(made.size(), 1u) << c.filter;
    EXPECT_TRUE((c.exception ? rules.blocks : rules.exceptions).empty());
    const std::string& rule = made.front();
    EXPECT_NE(rule.find(c.exception ? "\"ignore-previous-rules\"" : "\"type\":\"block\""), std::string::npos) << rule;
    for (const char* uri : c.blocked)
        EXPECT_TRUE(matches(rule, uri)) << uri << " by " << rule;
    for (const char* uri : c.not_blocked)
        EXPECT_FALSE(matches(rule, uri)) << uri << " by " << rule;
    for (const char* part : c.trigger)
        EXPECT_NE(rule.find(part), std::string::npos) << part << " in " << rule;
    // left_out counts filters that became no rule. It must be 0 even for the last two cases, whose
    // widened exceptions count as rules made.
    EXPECT_EQ(rules.left_out, 0u);
}

// Examples of the mapping: xmlhttprequest becomes fetch, subdocument becomes child-document and
// stylesheet becomes style-sheet, listed alphabetically. ~image,~script leaves the other eight
// types, and each domain gains a leading * in if-domain or unless-domain. host_anchor rejects
// example.com/?u=tracker.cz and tracker.cz.example.com, so || ties the name to the address's host.
INSTANTIATE_TEST_SUITE_P(
    ContentFilter, NetworkFilter,
    testing::Values(
        NetworkCase{"host_anchor", "||tracker.cz^",
                    {"https://tracker.cz/p.gif", "http://a.b.tracker.cz:8080/x", "HTTPS://Tracker.CZ/"},
                    {"https://nottracker.cz/", "https://tracker.czech.cz/", "https://example.com/?u=tracker.cz",
                     "https://tracker.cz.example.com/"},
                    {}},
        NetworkCase{"path_with_wildcard_and_separator", "/ads/*/banner^",
                    {"https://x.cz/ads/1/2/banner/x.gif", "https://x.cz/ads/a/banner?x=1"},
                    {"https://x.cz/ads/banner/x.gif", "https://x.cz/ads/a/bannerx", "https://x.cz/ads/a/banner.gif"},
                    {}},
        NetworkCase{"start_and_end_anchors", "|https://ads.cz/x.js|",
                    {"https://ads.cz/x.js"},
                    {"https://ads.cz/x.js?v=1", "http://a.cz/?https://ads.cz/x.js"},
                    {}},
        NetworkCase{"dots_and_regex_characters_are_literal", "/a.b+c?(d)$script",
                    {"https://x.cz/a.b+c?(d)"},
                    {"https://x.cz/aXb+c?(d)", "https://x.cz/a.bbc(d)"},
                    {"\"resource-type\":[\"script\"]"}},
        NetworkCase{"third_party", "||pixel.cz^$third-party",
                    {"https://pixel.cz/"}, {}, {"\"load-type\":[\"third-party\"]"}},
        NetworkCase{"first_party", "||pixel.cz^$~third-party",
                    {"https://pixel.cz/"}, {}, {"\"load-type\":[\"first-party\"]"}},
        NetworkCase{"domains", "/banner.$domain=novinky.cz|seznam.cz",
                    {"https://img.cz/banner.png"}, {},
                    {"\"if-domain\":[\"*novinky.cz\",\"*seznam.cz\"]"}},
        NetworkCase{"not_on_domains", "/banner.$domain=~novinky.cz",
                    {"https://img.cz/banner.png"}, {}, {"\"unless-domain\":[\"*novinky.cz\"]"}},
        NetworkCase{"resource_types", "||cdn.cz^$image,xmlhttprequest,subdocument,stylesheet",
                    {"https://cdn.cz/"}, {},
                    {"\"resource-type\":[\"child-document\",\"fetch\",\"image\",\"style-sheet\"]"}},
        NetworkCase{"all_types_but_some", "||cdn.cz^$~image,~script",
                    {"https://cdn.cz/"}, {},
                    {"\"resource-type\":[\"child-document\",\"fetch\",\"font\",\"media\",\"other\",\"ping\","
                     "\"style-sheet\",\"websocket\"]"}},
        NetworkCase{"match_case", "/AdServe/*$match-case",
                    {"https://x.cz/AdServe/1"}, {"https://x.cz/adserve/1"},
                    {"\"url-filter-is-case-sensitive\":true"}},
        NetworkCase{"no_pattern_but_options", "$third-party,domain=example.cz",
                    {"https://anything.cz/"}, {}, {"\"load-type\":[\"third-party\"]", "\"if-domain\":[\"*example.cz\"]"}},
        NetworkCase{"exception", "@@||tracker.cz/consent.js$script",
                    {"https://tracker.cz/consent.js"}, {"https://tracker.cz/track.js"},
                    {"\"resource-type\":[\"script\"]"}, true},
        NetworkCase{"exception_for_whole_pages", "@@||banka.cz^$document",
                    {"https://www.banka.cz/ucet"}, {"https://jinde.cz/"},
                    {"\"url-filter\":\".*\",\"if-top-url\":"}, true},
        NetworkCase{"exception_from_hiding_on_pages", "@@||hry.cz^$generichide",
                    {"https://hry.cz/"}, {}, {"\"resource-type\":[\"top-document\"]"}, true},
        // For the pages of the domains: not an exception for every page.
        NetworkCase{"exception_for_pages_of_domains", "@@$generichide,domain=hry.cz|film.cz",
                    {}, {}, {"\"url-filter\":\".*\",\"resource-type\":[\"top-document\"],\"if-domain\":[\"*hry.cz\",\"*film.cz\"]"}, true},
        NetworkCase{"exception_for_pages_but_of_domains", "@@$document,domain=~hry.cz",
                    {}, {}, {"\"url-filter\":\".*\",\"unless-domain\":[\"*hry.cz\"]"}, true},
        // What an exception cannot say it loses: it then lets more through.
        NetworkCase{"exception_wider_than_mixed_domains", "@@/banner.$domain=a.cz|~b.a.cz",
                    {"https://cdn.cz/banner.gif"}, {}, {"\"if-domain\":[\"*a.cz\"]"}, true},
        NetworkCase{"exception_wider_than_unknown_option", "@@||cdn.cz^$image,somethingnew",
                    {"https://cdn.cz/"}, {}, {"\"resource-type\":[\"image\"]"}, true}),
    [](const testing::TestParamInfo<NetworkCase>& info) { return info.param.name; });

// Filters that become no rule: each would block more than the list says,
// or is not about blocking at all.
struct LeftOutCase {
    const char* name;
    const char* filter;
};

void PrintTo(const LeftOutCase& c, std::ostream* os)
{
    *os << c.name;
}

class LeftOut : public testing::TestWithParam<LeftOutCase> {};

TEST_P(LeftOut, Table)
{
    const contentfilter::Rules rules = contentfilter::convert({GetParam().filter});
    // The message, with its front(), is only built when the check fails, that is when the list is
    // not empty.
    EXPECT_TRUE(rules.blocks.empty()) << rules.blocks.front();
    EXPECT_TRUE(rules.exceptions.empty()) << rules.exceptions.front();
    // Exactly the one filter is counted, hiding filters such as the scriptlet included.
    EXPECT_EQ(rules.left_out, 1u);
}

// page_itself shows that $document is left out as a block, though the same option makes a
// whole-page exception in the network table. selector_that_breaks_the_style_sheet holds a } that
// would close the hiding rule's block early in a style sheet.
INSTANTIATE_TEST_SUITE_P(
    ContentFilter, LeftOut,
    testing::Values(LeftOutCase{"regular_expression", "/banner[0-9]+\\.(gif|png)/"},
                    LeftOutCase{"mixed_domains", "/ad.js$domain=a.cz|~b.a.cz"},
                    LeftOutCase{"wildcard_domain", "/ad.js$domain=example.*"},
                    LeftOutCase{"unknown_option", "||x.cz^$denyallow=y.cz"},
                    LeftOutCase{"redirect", "||x.cz/ga.js$script,redirect=google-analytics.com/ga.js"},
                    LeftOutCase{"page_itself", "||x.cz^$document"},
                    LeftOutCase{"types_and_not_types", "||x.cz^$image,~script"},
                    LeftOutCase{"not_ascii", "||reklama.č^"},
                    LeftOutCase{"exception_about_headers", "@@||x.cz^$csp"},
                    LeftOutCase{"exception_on_wildcard_domain", "@@$generichide,domain=example.*"},
                    LeftOutCase{"scriptlet", "example.cz##+js(set, ads, false)"},
                    LeftOutCase{"procedural_hiding", "example.cz##div:has-text(Reklama)"},
                    LeftOutCase{"hiding_with_style", "example.cz##.ad:style(opacity: 0)"},
                    LeftOutCase{"extended_hiding", "example.cz#?#.ad:-abp-has(.sponsor)"},
                    LeftOutCase{"script_injection", "example.cz#%#window.ads = true"},
                    LeftOutCase{"html_filtering", "example.cz##^script:has-text(ads)"},
                    LeftOutCase{"hiding_on_wildcard_domain", "example.*##.ad"},
                    LeftOutCase{"hiding_on_mixed_domains", "a.cz,~b.a.cz##.ad"},
                    LeftOutCase{"selector_that_breaks_the_style_sheet", "##.ad} body {display:none"}),
    [](const testing::TestParamInfo<LeftOutCase>& info) { return info.param.name; });

// Element hiding, with its exceptions, as the whole list is read.
struct HidingCase {
    // Unlike the other tables, a case's lines are one list converted together, so an exception
    // line can change the rules made from other lines.
    const char* name;
    std::vector<const char*> lines;
    std::vector<const char*> blocks;  // every rule made, word for word
};

void PrintTo(const HidingCase& c, std::ostream* os)
{
    *os << c.name;
}

class Hiding : public testing::TestWithParam<HidingCase> {};

TEST_P(Hiding, Table)
{
    std::string list;
    for (const char* line : GetParam().lines)
        list += std::string(line) + "\n";
    const contentfilter::Rules rules = contentfilter::convert({list});
    // The expected texts become strings so that a mismatch prints both vectors as text; the order
    // must match too.
    EXPECT_EQ(rules.blocks, std::vector<std::string>(GetParam().blocks.begin(), GetParam().blocks.end()));
    // Hiding exceptions (#@#) make no exception rule. As the cases show, they narrow or remove the
    // block rules' domains instead: idnes.cz#@#.ad gives .ad an unless-domain and a rule of its
    // own, apart from .box.
    EXPECT_TRUE(rules.exceptions.empty());
}

// Builds an expected hiding rule by joining string literals, so both arguments must be literals. A
// non-empty trigger must start with a comma, and the selector must already be escaped for JSON, as
// the escaped quotes around /x show.
#define HIDE(trigger, selector) \
    "{\"trigger\":{\"url-filter\":\".*\"" trigger "},\"action\":{\"type\":\"css-display-none\",\"selector\":\"" \
    selector "\"}}"

// Generic selectors share one rule, joined with ", " in list order, and a ! line gives nothing.
// #@#.ad with no domain removes both the generic and the x.cz rule. A filter repeated with
// ,badfilter removes its twin, leaving y.cz, whose rule shows || as scheme, optional subdomains
// and escaped dots, and ^ as one character outside letters, digits and _.%-.
INSTANTIATE_TEST_SUITE_P(
    ContentFilter, Hiding,
    testing::Values(
        HidingCase{"generic_selectors_share_a_rule", {"##.ad", "###banner", "! komentář", "##a[href^=\"/x\"]"},
                   {HIDE("", ".ad, #banner, a[href^=\\\"/x\\\"]")}},
        HidingCase{"on_domains", {"novinky.cz,seznam.cz##.reklama", "~novinky.cz##.jine"},
                   {HIDE(",\"if-domain\":[\"*novinky.cz\",\"*seznam.cz\"]", ".reklama"),
                    HIDE(",\"unless-domain\":[\"*novinky.cz\"]", ".jine")}},
        HidingCase{"exception_on_a_domain_keeps_a_generic_rule_off_it", {"##.ad", "##.box", "idnes.cz#@#.ad"},
                   {HIDE(",\"unless-domain\":[\"*idnes.cz\"]", ".ad"), HIDE("", ".box")}},
        HidingCase{"exception_takes_its_domains_out", {"a.cz,b.cz##.ad", "b.cz#@#.ad"},
                   {HIDE(",\"if-domain\":[\"*a.cz\"]", ".ad")}},
        // Only part of the domain is excepted, which the engine cannot say.
        HidingCase{"exception_on_a_subdomain_takes_the_domain_out", {"a.cz,b.cz##.ad", "m.b.cz#@#.ad"},
                   {HIDE(",\"if-domain\":[\"*a.cz\"]", ".ad")}},
        HidingCase{"exception_everywhere", {"##.ad", "x.cz##.ad", "#@#.ad"}, {}},
        HidingCase{"badfilter_takes_a_filter_away", {"||x.cz^$image", "||y.cz^", "||x.cz^$image,badfilter"},
                   {"{\"trigger\":{\"url-filter\":\"^[a-z][a-z0-9.+-]*://([^/:]*\\\\.)?y\\\\.cz[^A-Za-z0-9_.%-]\"},"
                    "\"action\":{\"type\":\"block\"}}"}}),
    [](const testing::TestParamInfo<HidingCase>& info) { return info.param.name; });

// A list too large for one filter is split, each part within the limit and
// ending with every exception (the engine lets an exception undo only the
// rules before it in its own filter).
TEST(ContentFilter, LargeListsAreSplitWithTheExceptionsInEveryPart)
{
    // Two exceptions, then ten blocks, host0 to host9.
    std::string list = "@@||ok.cz^\n@@||fine.cz^$image\n";
    for (int i = 0; i < 10; ++i)
        list += "||host" + std::to_string(i) + ".cz^\n";
    // The second list repeats host3, which gives no second rule, and adds one hiding rule: 10
    // network blocks plus 1 makes 11.
    const contentfilter::Rules rules = contentfilter::convert({list, "||host3.cz^\n##.ad\n"});
    ASSERT_EQ(rules.blocks.size(), 11u);  // host3 once
    // With at most 6 rules a part and 2 of them the exceptions, each part holds 4 blocks at most,
    // so 11 blocks need 3 parts.
    const auto sources = contentfilter::filters(rules, 6);
    ASSERT_EQ(sources.size(), 3u);
    std::size_t blocks = 0;
    for (const std::string& source : sources) {
        EXPECT_EQ(source.front(), '[');
        EXPECT_EQ(source.back(), ']');
        std::size_t rules_in = 0, at = 0;
        // Counts the rules by their {"trigger" openings; ++at steps past each one so it is not
        // found again.
        while ((at = source.find("{\"trigger\"", at)) != std::string::npos) {
            ++rules_in;
            ++at;
        }
        EXPECT_LE(rules_in, 6u);
        // The text searched for is ok\\.cz: the regular expression's escaped dot as written in
        // JSON.
        const auto ok = source.find("ok\\\\.cz"), fine = source.find("fine\\\\.cz");
        ASSERT_NE(ok, std::string::npos);
        ASSERT_NE(fine, std::string::npos);
        // rfind gives the last block action in the part. The exception must follow it so that it
        // can undo every block before it.
        EXPECT_GT(ok, source.rfind("\"block\"")) << "an exception comes before a rule it is to undo";
        // Subtracting the two exceptions each part carries leaves its blocks. The sum must be 11,
        // so the parts together carry as many blocks as were made.
        blocks += rules_in - 2;
    }
    EXPECT_EQ(blocks, 11u);
    // A list with only a comment makes no rules, and then no filter sources at all, not even an
    // empty array.
    EXPECT_TRUE(contentfilter::filters(contentfilter::convert({"! nothing\n"})).empty());
}

// The lists are those of the first data folder that holds any; the
// fingerprint tells a list replaced (as a package's update replaces it) even
// at the same size, and a list that is gone.
TEST(ContentFilter, ListsAreFoundInTheFirstDataFolderAndTheirChangesTold)
{
    TempDir dir;
    // The nested path under which each data folder is searched; each test folder is given it
    // whole.
    const std::string folder =
        "mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/uBlock0@raymondhill.net/assets/thirdparties/easylist";
    const std::string none = Glib::build_filename(dir.path(), "none");
    const std::string one = Glib::build_filename(dir.path(), "one", folder);
    const std::string both = Glib::build_filename(dir.path(), "both", folder);
    // none is never created, so the search must pass over a missing folder.
    g_mkdir_with_parents(one.c_str(), 0700);
    g_mkdir_with_parents(both.c_str(), 0700);
    write_file(one + "/easyprivacy.txt", "||a.cz^\n");
    write_file(both + "/easylist.txt", "||b.cz^\n");
    write_file(both + "/easyprivacy.txt", "||c.cz^\n");
    // Searched in this order: one holds a single list and both holds two. Only one's file is
    // returned, because the first folder holding any list wins.
    const std::vector<std::string> dirs = {none, Glib::build_filename(dir.path(), "one"),
                                           Glib::build_filename(dir.path(), "both")};
    const auto files = contentfilter::list_files(dirs);
    EXPECT_EQ(files, std::vector<std::string>{one + "/easyprivacy.txt"});
    // A missing folder alone gives no files, not an error.
    EXPECT_EQ(contentfilter::list_files({none}), std::vector<std::string>{});

    const std::string before = contentfilter::fingerprint(files);
    // Asked twice with nothing changed, the fingerprint stays the same.
    EXPECT_EQ(contentfilter::fingerprint(files), before);
    write_file(one + "/new.txt", "||x.cz^\n");
    // The new list is 8 bytes, the same size as the one it replaces (||a.cz^ and its newline), and
    // is put in place by rename. The fingerprint must therefore tell more than size.
    ASSERT_EQ(g_rename((one + "/new.txt").c_str(), (one + "/easyprivacy.txt").c_str()), 0);
    const std::string replaced = contentfilter::fingerprint(files);
    EXPECT_NE(replaced, before);
    g_remove((one + "/easyprivacy.txt").c_str());
    // With the list removed the fingerprint changes again, though the files asked about are the
    // same.
    EXPECT_NE(contentfilter::fingerprint(files), replaced);
}

}  // namespace
