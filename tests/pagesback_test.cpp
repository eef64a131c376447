// The tabs' pages kept in a file of a throwaway folder: what a run that did
// not end properly leaves for the next, what a normal end leaves (nothing),
// two copies of the program in one profile, and files that cannot be read.
#include "engine/pagesback.h"

#include <glibmm/init.h>
#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/testfiles.h"

namespace {

using pagesback::Found;
using pagesback::State;
using Kind = Found::Kind;

constexpr std::chrono::seconds patience{30};

State state(const std::string& text)
{
    return {text.begin(), text.end()};
}

class PagesBackTest : public testing::Test {
protected:
    void SetUp() override { Glib::init(); }

    std::string path() const { return dir.path() + "/tabs.dat"; }

    // What open() finds, once it has been told.
    static Found open(pagesback::File& file)
    {
        std::optional<Found> found;
        file.open([&found](const Found& what) { found = what; });
        while (!found)
            Glib::MainContext::get_default()->iteration(true);
        return *found;
    }

    // A run that keeps the tabs and then ends as a crash ends it (close()
    // never called), or normally.
    void run_keeping(const std::vector<State>& tabs, bool ends_normally)
    {
        pagesback::File file(path());
        ASSERT_NE(open(file).kind, Kind::elsewhere);
        file.keep(tabs);
        if (ends_normally)
            file.close();
        ASSERT_TRUE(file.flush(patience));
    }

    TempDir dir;
};

TEST_F(PagesBackTest, ReadsBackWhatItWroteAndNothingElse)
{
    const std::vector<State> tabs{state(std::string("first\0tab", 9)), {}, state(binary_junk(1000))};
    EXPECT_EQ(pagesback::decode(pagesback::encode(tabs)), tabs);
    EXPECT_EQ(pagesback::decode(pagesback::encode({})), std::vector<State>{});

    const std::string good = pagesback::encode({state("http://a.example/")});
    std::string changed = good;
    changed[changed.size() / 2] ^= 1;
    for (const std::string& bad :
         {std::string(), good.substr(0, good.size() - 1), good + "x", changed, "x" + good.substr(1), binary_junk()})
        EXPECT_EQ(pagesback::decode(bad), std::nullopt) << bad.size() << " bytes";
}

TEST_F(PagesBackTest, ACrashLeavesThePagesAndANormalEndNothing)
{
    std::optional<pagesback::File> run(std::in_place, path());
    EXPECT_EQ(open(*run).kind, Kind::nothing);
    run->keep({state("old")});
    run->keep({state("one"), state("two")});
    ASSERT_TRUE(run->flush(patience));
    EXPECT_EQ(read_file(path()), pagesback::encode({state("one"), state("two")}));

    // The run is killed; the next one finds its pages.
    run.emplace(path());
    const Found found = open(*run);
    EXPECT_EQ(found.kind, Kind::left);
    EXPECT_EQ(found.tabs, (std::vector<State>{state("one"), state("two")}));

    // A normal end takes them away, also the ones asked to be kept last.
    run->keep({state("three")});
    run->close();
    ASSERT_TRUE(run->flush(patience));
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"tabs.dat.lock"});
    run.emplace(path());
    EXPECT_EQ(open(*run).kind, Kind::nothing);
}

// The second copy of the program finds the file held: it offers nothing,
// keeps nothing and, ending normally, takes nothing away.
TEST_F(PagesBackTest, ASecondCopyLeavesTheFirstCopysPagesAlone)
{
    run_keeping({state("crashed")}, false);
    std::optional<pagesback::File> first(path());
    ASSERT_EQ(open(*first).kind, Kind::left);
    first->keep({state("live")});
    ASSERT_TRUE(first->flush(patience));

    pagesback::File second(path());
    const Found found = open(second);
    EXPECT_EQ(found.kind, Kind::elsewhere);
    EXPECT_TRUE(found.tabs.empty());
    EXPECT_FALSE(second.kept());
    second.keep({state("second")});
    second.close();
    ASSERT_TRUE(second.flush(patience));
    EXPECT_EQ(read_file(path()), pagesback::encode({state("live")}));

    // The first one crashes: its pages are there for the next start.
    first.reset();
    pagesback::File next(path());
    const Found left = open(next);
    EXPECT_EQ(left.kind, Kind::left);
    EXPECT_EQ(left.tabs, std::vector<State>{state("live")});
}

// Whatever stands at the file's place that is not a file of ours is moved
// aside (one such at a time) and nothing is offered; the run keeps its
// pages in a fresh file.
TEST_F(PagesBackTest, AFileThatCannotBeReadIsMovedAsideAndNothingOffered)
{
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    const std::vector<Case> cases{
        {"junk", [](const std::string& at) { write_file(at, binary_junk()); }},
        {"cut short", [](const std::string& at) { write_file(at, pagesback::encode({state("page")}).substr(0, 30)); }},
        {"a pipe", [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
        {"a folder", [](const std::string& at) { ASSERT_EQ(mkdir(at.c_str(), 0700), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make(path());
        pagesback::File file(path());
        const Found found = open(file);
        EXPECT_EQ(found.kind, Kind::damaged);
        EXPECT_TRUE(found.tabs.empty());
        EXPECT_EQ(found.aside, path() + ".poškozený");
        EXPECT_EQ(pagesback::notice(found), "Stránky z minula nešlo obnovit: jejich soubor byl poškozený, a proto "
                                            "byl odložen jako „tabs.dat.poškozený“.");
        file.keep({state("fresh")});
        ASSERT_TRUE(file.flush(patience));
        EXPECT_EQ(read_file(path()), pagesback::encode({state("fresh")}));
        file.close();
        ASSERT_TRUE(file.flush(patience));
        std::remove(found.aside.c_str());
        rmdir(found.aside.c_str());
    }
}

}  // namespace
