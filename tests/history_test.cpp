// The pages visited and the sites' zoom, kept in a file of a throwaway
// folder: what typed text finds and in what order, what expires, the zoom
// per host, and a file that is damaged, crashed on or shared by two copies.
#include "engine/history.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/casename.h"
#include "tests/otherwriter.h"
#include "tests/testfiles.h"

namespace {

std::vector<std::string> addresses(const std::vector<History::Page>& pages)
{
    std::vector<std::string> out;
    for (const auto& page : pages)
        out.push_back(page.address);
    return out;
}

// One number read from the file, as another program would.
long long count(const std::string& path, const std::string& query)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    long long answer = -1;
    if (sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        answer = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return answer;
}

// How long a test waits for the file's thread: far more than it ever takes.
constexpr std::chrono::seconds patience{30};

// What the history finds for the typed text, once its answer has come.
std::vector<History::Page> found(History& history, const std::string& typed, int limit)
{
    std::optional<std::vector<History::Page>> answer;
    history.suggest(typed, limit, [&answer](const std::vector<History::Page>& pages) { answer = pages; });
    while (!answer)
        g_main_context_iteration(nullptr, TRUE);
    return *answer;
}

// The pages the history lists for the text, once its answer has come.
std::vector<History::Visit> listed(History& history, const std::string& text,
                                   const std::optional<History::Visit>& after = std::nullopt, int limit = 100)
{
    std::optional<std::vector<History::Visit>> answer;
    history.list(text, after, limit, [&answer](const std::vector<History::Visit>& pages) { answer = pages; });
    while (!answer)
        g_main_context_iteration(nullptr, TRUE);
    return *answer;
}

std::vector<std::string> addresses(const std::vector<History::Visit>& pages)
{
    std::vector<std::string> out;
    for (const auto& page : pages)
        out.push_back(page.address);
    return out;
}

// The file and its write-ahead log, as they are on disk.
std::string on_disk(const std::string& path)
{
    std::string bytes;
    for (const char* file : {"", "-wal"})
        if (g_file_test((path + file).c_str(), G_FILE_TEST_EXISTS))
            bytes += read_file(path + file);
    return bytes;
}

// The zoom kept for the address, once the file's levels are known.
std::optional<double> zoom_of(History& history, const std::string& address)
{
    history.open();
    while (!history.zoom_known())
        g_main_context_iteration(nullptr, TRUE);
    return history.zoom(address);
}

class HistoryFile : public testing::Test {
protected:
    TempDir dir;
    const std::string path = dir.path() + "/history.sqlite";
    std::int64_t now = 1'800'000'000;
    History::Clock clock = [this] { return now; };
};

// Visits, in order: address, title, how many times.
struct Visit {
    const char* address;
    const char* title;
    int times;
};
const std::vector<Visit> visits = {
    {"https://www.zluty-kun.cz/", "Příliš žluťoučký kůň úpěl ďábelské ódy", 1},
    {"http://127.0.0.1:8080/kniha", "Kniha návštěv", 3},
    {"https://example.org/%C5%BEirafa?q=100%25", "", 2},
    {"https://example.org/kun", "Kůň", 1},
    {"about:blank", "Prázdná", 5},
    {"file:///etc/passwd", "passwd", 5},
    {"data:text/html,kun", "kun", 5},
};

// Visits every page of the table, a second apart.
void visit_all(History& history, std::int64_t& now)
{
    for (const Visit& v : visits) {
        for (int i = 0; i < v.times; ++i) {
            ++now;
            history.visited(v.address);
        }
        history.titled(v.address, v.title);
    }
}

struct SuggestCase {
    const char* name;
    std::string typed;
    std::vector<std::string> expected;  // in the order offered
};

class Suggest : public HistoryFile, public testing::WithParamInterface<SuggestCase> {};

TEST_P(Suggest, FindsAddressesAndTitlesMostVisitedFirst)
{
    History history(path, clock);
    visit_all(history, now);
    EXPECT_EQ(addresses(found(history, GetParam().typed, 10)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Typed, Suggest,
    testing::Values(
        SuggestCase{"start_of_address", "127.0", {"http://127.0.0.1:8080/kniha"}},
        SuggestCase{"title_without_diacritics", "zlutoucky", {"https://www.zluty-kun.cz/"}},
        SuggestCase{"title_with_diacritics_and_capitals", "ŽLUŤOUČKÝ", {"https://www.zluty-kun.cz/"}},
        SuggestCase{"address_typed_with_diacritics", "žlutý-kůň", {"https://www.zluty-kun.cz/"}},
        // By visits, then the later visit first; pages of other schemes never.
        SuggestCase{"most_visited_first", "kun",
                    {"https://example.org/kun", "https://www.zluty-kun.cz/"}},
        SuggestCase{"scheme_and_host", "https://example.org/",
                    {"https://example.org/%C5%BEirafa?q=100%25", "https://example.org/kun"}},
        SuggestCase{"escaped_letters_read_as_letters", "zirafa", {"https://example.org/%C5%BEirafa?q=100%25"}},
        SuggestCase{"percent_is_a_letter_not_a_wildcard", "100%", {"https://example.org/%C5%BEirafa?q=100%25"}},
        SuggestCase{"underscore_is_a_letter", "_", {}},
        SuggestCase{"quote_is_a_letter", "'; DROP TABLE pages; --", {}},
        SuggestCase{"other_schemes_never_kept", "passwd", {}},
        SuggestCase{"nothing_typed", "", {}}));

class List : public HistoryFile, public testing::WithParamInterface<SuggestCase> {};

// The list of visits goes by the last visit alone, where the offers go by
// the number of visits first.
TEST_P(List, FindsAsTheAddressBoxFindsLastVisitedFirst)
{
    History history(path, clock);
    visit_all(history, now);
    EXPECT_EQ(addresses(listed(history, GetParam().typed)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Typed, List,
    testing::Values(
        SuggestCase{"nothing_typed_lists_every_web_page",
                    "",
                    {"https://example.org/kun", "https://example.org/%C5%BEirafa?q=100%25",
                     "http://127.0.0.1:8080/kniha", "https://www.zluty-kun.cz/"}},
        SuggestCase{"last_visited_first_not_most_visited", "example.org",
                    {"https://example.org/kun", "https://example.org/%C5%BEirafa?q=100%25"}},
        SuggestCase{"title_without_diacritics_or_case", "ZLUTOUCKY", {"https://www.zluty-kun.cz/"}},
        SuggestCase{"escaped_letters_typed_with_diacritics", "Žirafa", {"https://example.org/%C5%BEirafa?q=100%25"}},
        SuggestCase{"percent_is_a_letter_not_a_wildcard", "100%", {"https://example.org/%C5%BEirafa?q=100%25"}},
        SuggestCase{"other_schemes_never_kept", "passwd", {}}));

// A long list is asked for a part at a time, each going on after the last
// page of the one before; pages visited in the same second are neither
// repeated nor skipped, and the time of the last visit comes with each.
TEST_F(HistoryFile, ListGoesOnFromTheLastPageListed)
{
    History history(path, clock);
    for (const char* address : {"https://a.example/", "https://b.example/", "https://c.example/"})
        history.visited(address);
    ++now;
    history.visited("https://d.example/");
    history.visited("https://e.example/");
    std::vector<History::Visit> all;
    std::optional<History::Visit> after;
    bool ended = false;
    for (int parts = 0; parts < 5 && !ended; ++parts) {
        const auto part = listed(history, "example", after, 2);
        ASSERT_LE(part.size(), 2u);
        ended = part.empty();
        all.insert(all.end(), part.begin(), part.end());
        if (!ended)
            after = part.back();
    }
    EXPECT_TRUE(ended) << "the list goes on for ever";
    EXPECT_EQ(addresses(all), (std::vector<std::string>{"https://e.example/", "https://d.example/",
                                                         "https://c.example/", "https://b.example/",
                                                         "https://a.example/"}));
    EXPECT_EQ(all.front().last_visit, now);
    EXPECT_EQ(all.back().last_visit, now - 1);
    // Expired pages are not listed, even before the file is trimmed.
    now += History::keep_seconds;
    EXPECT_EQ(addresses(listed(history, "")), (std::vector<std::string>{"https://e.example/", "https://d.example/"}));
}

// One page forgotten: it is gone from the file and its log, also while
// another copy has the file open, and the other pages stay as they were.
TEST_F(HistoryFile, AForgottenPageLeavesNoTraceOnDisk)
{
    History history(path, clock);
    int changes = 0;
    history.signal_pages_changed().connect([&changes] { ++changes; });
    std::vector<std::string> kept;
    for (int i = 0; i < 60; ++i) {
        ++now;
        const std::string address = "https://verejne.example/stranka" + std::to_string(i);
        if (i == 30) {
            history.visited("https://tajne.example/stranka");
            history.titled("https://tajne.example/stranka", "Tajná stránka");
        }
        history.visited(address);
        history.titled(address, "Veřejná stránka");
        kept.insert(kept.begin(), address);
    }
    ASSERT_EQ(listed(history, "tajna").size(), 1u);
    ASSERT_TRUE(history.flush(patience));
    ASSERT_NE(on_disk(path).find("tajne.example"), std::string::npos);
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &reader), SQLITE_OK);
    changes = 0;
    history.forget("https://tajne.example/stranka");
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(history.flush(patience));
    const std::string bytes = on_disk(path);
    EXPECT_EQ(bytes.find("tajne.example"), std::string::npos) << "the address is still on disk";
    EXPECT_EQ(bytes.find("Tajn"), std::string::npos) << "the title is still on disk";
    EXPECT_EQ(addresses(listed(history, "")), kept);
    EXPECT_EQ(found(history, "verejna", 100).size(), kept.size());
    sqlite3_close(reader);
}

TEST_F(HistoryFile, SuggestsNoMoreThanAskedAndForgetsOnClear)
{
    History history(path, clock);
    for (int i = 0; i < 5; ++i)
        history.visited("https://example.org/" + std::to_string(i));
    EXPECT_EQ(found(history, "example", 3).size(), 3u);
    history.set_zoom("https://example.org/", 1.5);
    history.clear_pages();
    EXPECT_TRUE(found(history, "example", 3).empty());
    EXPECT_EQ(zoom_of(history, "https://example.org/"), 1.5);
    history.clear_zoom();
    EXPECT_EQ(zoom_of(history, "https://example.org/"), std::nullopt);
}

TEST_F(HistoryFile, KeepsTheLatestTitleAndVisitsAcrossRuns)
{
    {
        History history(path, clock);
        history.visited("https://example.org/");
        history.titled("https://example.org/", "Stará");
        history.visited("https://example.org/");
        history.titled("https://example.org/", "Nová");
        history.visited("https://example.cz/");
        ASSERT_TRUE(history.flush(patience));
    }
    History next(path, clock);
    EXPECT_EQ(found(next, "example", 5),
              (std::vector<History::Page>{{"https://example.org/", "Nová"}, {"https://example.cz/", ""}}));
    EXPECT_TRUE(found(next, "stara", 5).empty());
}

// Pages not visited for the keeping time go when the file is opened, and of
// more than the pages kept, the oldest go.
TEST_F(HistoryFile, OldPagesExpire)
{
    {
        History history(path, clock);
        history.visited("https://old.example/");
        now += History::keep_seconds / 2;
        history.visited("https://recent.example/");
        ASSERT_TRUE(history.flush(patience));
    }
    now += History::keep_seconds / 2 + 10;
    {
        History history(path, clock);
        EXPECT_EQ(addresses(found(history, "example", 5)), std::vector<std::string>{"https://recent.example/"});
    }
    // More pages than are kept, put in as one transaction by hand.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string fill = "BEGIN;";
    for (int i = 0; i < History::keep_pages + 5; ++i)
        fill += "INSERT INTO pages (address, folded, visits, last_visit) VALUES ('https://p" + std::to_string(i) +
                ".example/', 'p" + std::to_string(i) + "', 1, " + std::to_string(now + i) + ");";
    ASSERT_EQ(sqlite3_exec(db, (fill + "COMMIT;").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    History history(path, clock);
    history.open();
    ASSERT_TRUE(history.flush(patience));
    EXPECT_EQ(count(path, "SELECT count(*) FROM pages"), History::keep_pages);
    EXPECT_EQ(count(path, "SELECT count(*) FROM pages WHERE address IN ('https://recent.example/', "
                          "'https://p0.example/', 'https://p4.example/')"),
              0);
    EXPECT_EQ(count(path, "SELECT count(*) FROM pages WHERE address = 'https://p5.example/'"), 1);
}

// A file grown far past the pages kept is trimmed a part at a time: a search
// typed meanwhile is answered before the trim ends, while the oldest pages,
// the last to go, are still there; then only the pages kept are left.
TEST_F(HistoryFile, ASearchDuringTheTrimIsAnsweredBeforeItEnds)
{
    {
        History history(path, clock);
        history.visited("https://first.example/");
        ASSERT_TRUE(history.flush(patience));
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO pages (address, folded, visits, last_visit) VALUES (?, ?, 1, ?)", -1,
                                 &insert, nullptr),
              SQLITE_OK);
    const int pages = History::keep_pages + 20000;
    for (int i = 0; i < pages; ++i) {
        // The oldest ten are found by a word of their own.
        const std::string name = (i >= pages - 10 ? "stara" : "p") + std::to_string(i);
        const std::string address = "https://" + name + ".example/";
        sqlite3_bind_text(insert, 1, address.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 3, now - i);
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    History history(path, clock);
    history.open();
    EXPECT_FALSE(found(history, "stara", 5).empty()) << "answered only once the trim had ended";
    ASSERT_TRUE(history.flush(patience));
    EXPECT_EQ(count(path, "SELECT count(*) FROM pages"), History::keep_pages);
    EXPECT_EQ(count(path, "SELECT count(*) FROM pages WHERE address = 'https://p0.example/'"), 1);
    EXPECT_TRUE(found(history, "stara", 5).empty());
}

TEST_F(HistoryFile, ZoomIsKeptPerHostAcrossRuns)
{
    {
        History history(path, clock);
        history.set_zoom("https://Example.org/a?b", 1.25);
        history.set_zoom("http://other.example:8080/", 0.8);
        history.set_zoom("http://gone.example/", 2.0);
        history.set_zoom("http://gone.example/x", 1.0);  // back to its own size: forgotten
        history.set_zoom("about:blank", 3.0);
        history.set_zoom("file:///tmp/a.html", 3.0);
        ASSERT_TRUE(history.flush(patience));
    }
    History history(path, clock);
    EXPECT_EQ(zoom_of(history, "http://example.org:81/other/page"), 1.25);
    EXPECT_EQ(zoom_of(history, "https://other.example/"), 0.8);
    EXPECT_EQ(zoom_of(history, "http://gone.example/"), std::nullopt);
    EXPECT_EQ(zoom_of(history, "https://sub.example.org/"), std::nullopt);
    EXPECT_EQ(zoom_of(history, "about:blank"), std::nullopt);
    EXPECT_EQ(count(path, "SELECT count(*) FROM zoom"), 2);
}

// A damaged file is kept aside and a fresh one used; a link is never
// written through.
TEST_F(HistoryFile, DamagedFileIsMovedAsideAndLinksAreNotFollowed)
{
    write_file(path, binary_junk());
    {
        History history(path, clock);
        history.visited("https://example.org/");
        EXPECT_EQ(addresses(found(history, "example", 5)), std::vector<std::string>{"https://example.org/"});
        ASSERT_TRUE(history.flush(patience));
    }
    EXPECT_EQ(read_file(path + ".poškozený-1"), binary_junk());

    const std::string other = dir.path() + "/other.sqlite";
    write_file(other, "");
    const std::string link = dir.path() + "/link.sqlite";
    ASSERT_EQ(symlink(other.c_str(), link.c_str()), 0);
    History linked(link, clock);
    linked.visited("https://example.org/");
    ASSERT_TRUE(linked.flush(patience));
    EXPECT_EQ(read_file(other), "");
    EXPECT_TRUE(g_file_test((link + ".poškozený-1").c_str(), G_FILE_TEST_IS_SYMLINK));
}

// With no usable file nothing is kept past the run, and nothing fails.
TEST_F(HistoryFile, WithoutAFolderNothingIsKept)
{
    const std::string missing = dir.path() + "/missing/history.sqlite";
    {
        History history(missing, clock);
        history.visited("https://example.org/");
        history.set_zoom("https://example.org/", 2.0);
        EXPECT_TRUE(found(history, "example", 5).empty());
        EXPECT_EQ(zoom_of(history, "https://example.org/"), 2.0);
    }
    History next(missing, clock);
    EXPECT_EQ(zoom_of(next, "https://example.org/"), std::nullopt);
}

// Two copies of the program at once: each sees the other's visits, and none
// is lost.
TEST_F(HistoryFile, TwoCopiesShareTheFile)
{
    History first(path, clock), second(path, clock);
    first.visited("https://example.org/");
    second.visited("https://example.org/");
    first.titled("https://example.org/", "Obě");
    ASSERT_TRUE(first.flush(patience));
    ASSERT_TRUE(second.flush(patience));
    EXPECT_EQ(found(second, "obe", 5), (std::vector<History::Page>{{"https://example.org/", "Obě"}}));
    EXPECT_EQ(count(path, "SELECT visits FROM pages"), 2);
}

// A visit written is there after the program dies without closing the file.
TEST_F(HistoryFile, VisitSurvivesACrash)
{
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        auto* history = new History(path, clock);
        history->visited("https://example.org/crash");
        _exit(history->flush(patience) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0);
    History history(path, clock);
    EXPECT_EQ(addresses(found(history, "crash", 5)), std::vector<std::string>{"https://example.org/crash"});
}

// Told to wait, the file is not touched until opened or searched: the
// first key typed after a start finds the pages of earlier runs, and what
// was written meanwhile, in order.
TEST_F(HistoryFile, WritesWaitUntilOpenedOrSearched)
{
    {
        History earlier(path, clock);
        earlier.visited("https://example.net/");
        earlier.titled("https://example.net/", "Čekající dříve");
        ASSERT_TRUE(earlier.flush(patience));
    }
    ASSERT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
    ++now;
    History history(path, clock);
    history.wait();
    history.visited("https://example.org/");
    history.titled("https://example.org/", "Čekající");
    history.set_zoom("https://example.org/", 1.5);
    history.set_zoom("https://example.cz/", 2.0);
    history.set_zoom("https://example.cz/", 1.0);
    EXPECT_EQ(count(path, "SELECT count(*) FROM zoom"), 0);
    EXPECT_EQ(found(history, "cekajici", 5), (std::vector<History::Page>{{"https://example.org/", "Čekající"},
                                                                          {"https://example.net/", "Čekající dříve"}}));
    EXPECT_EQ(zoom_of(history, "https://example.org/"), 1.5);
    EXPECT_EQ(zoom_of(history, "https://example.cz/"), std::nullopt);
}

// Another program holding the file's write lock while the history starts
// and is written to: the file is not moved aside, the visits wait in memory
// and are written once it lets go, and what the other program committed is
// kept.
TEST_F(HistoryFile, AHeldFileIsWaitedForAndNothingIsLost)
{
    {
        History earlier(path, clock);
        earlier.visited("https://earlier.example/");
        ASSERT_TRUE(earlier.flush(patience));
    }
    std::string changes;
    for (int i = 0; i < 21; ++i)
        changes += "INSERT INTO pages (address, folded, visits, last_visit) VALUES ('https://other" +
                   std::to_string(i) + ".example/', 'other', 1, 1800000000);";
    OtherWriter other(path, "BEGIN IMMEDIATE", changes);
    ASSERT_TRUE(other.holding());
    {
        History history(path, clock);
        history.visited("https://during.example/");
        history.set_zoom("https://during.example/", 1.5);
        // Reading goes on while the other program writes.
        EXPECT_EQ(addresses(found(history, "example", 5)), std::vector<std::string>{"https://earlier.example/"});
        EXPECT_TRUE(other.commit());
        EXPECT_TRUE(history.flush(patience));
    }
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"history.sqlite"});
    EXPECT_EQ(count(path, "SELECT count(*) FROM pages"), 23);
    EXPECT_EQ(count(path, "SELECT count(*) FROM pages WHERE address = 'https://during.example/'"), 1);
    EXPECT_EQ(count(path, "SELECT count(*) FROM zoom"), 1);
}

// Vymazat historii leaves no trace of the pages on disk: neither in the
// file nor in its write-ahead log, also while another copy has it open.
TEST_F(HistoryFile, ClearedPagesLeaveNoTraceOnDisk)
{
    sqlite3* reader = nullptr;
    History history(path, clock);
    for (int i = 0; i < 115; ++i) {
        history.visited("https://tajne.example/stranka" + std::to_string(i));
        history.titled("https://tajne.example/stranka" + std::to_string(i), "Tajná stránka");
    }
    ASSERT_EQ(found(history, "tajne", 1).size(), 1u);
    ASSERT_EQ(sqlite3_open(path.c_str(), &reader), SQLITE_OK);
    ASSERT_EQ(count(path, "SELECT count(*) FROM pages"), 115);
    history.clear_pages();
    ASSERT_TRUE(history.flush(patience));
    const std::string bytes = on_disk(path);
    EXPECT_EQ(bytes.find("tajne.example"), std::string::npos) << "the address is still on disk";
    EXPECT_EQ(bytes.find("Tajn"), std::string::npos) << "the title is still on disk";
    sqlite3_close(reader);
}

}  // namespace
