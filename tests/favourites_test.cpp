// The favourites, kept in a file of a throwaway folder: their order and
// every change to it kept across runs, no page twice, what typed text finds,
// and a file that is damaged or held by another program.
#include "engine/favourites.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/otherwriter.h"
#include "tests/testfiles.h"

namespace {

using List = std::vector<Favourites::Favourite>;

// How long a test waits for the file's thread: far more than it ever takes.
constexpr std::chrono::seconds patience{30};

// The list once it has been read from the file.
const List& known(Favourites& favourites)
{
    favourites.open();
    while (!favourites.known())
        g_main_context_iteration(nullptr, TRUE);
    return favourites.list();
}

class FavouritesFile : public testing::Test {
protected:
    // The list as the next run reads it.
    List reopened()
    {
        Favourites next(path);
        return known(next);
    }

    TempDir dir;
    const std::string path = dir.path() + "/favourites.sqlite";
};

TEST_F(FavouritesFile, OrderAndEveryChangeAreKeptAcrossRuns)
{
    {
        Favourites favourites(path);
        ASSERT_TRUE(known(favourites).empty());
        EXPECT_TRUE(favourites.add("https://a.example/", "Á"));
        EXPECT_TRUE(favourites.add("https://b.example/", "B"));
        EXPECT_TRUE(favourites.add("https://c.example/", ""));
        EXPECT_TRUE(favourites.add("https://d.example/", "D"));
        ASSERT_TRUE(favourites.flush(patience));
    }
    EXPECT_EQ(reopened(), (List{{"https://a.example/", "Á"},
                                {"https://b.example/", "B"},
                                {"https://c.example/", ""},
                                {"https://d.example/", "D"}}));
    {
        Favourites favourites(path);
        known(favourites);
        favourites.move(2, -1);       // c before b
        favourites.move(0, 1);        // a after c
        favourites.move(3, 1);        // past the end: nothing
        favourites.rename(1, "Áčko");
        favourites.remove(3);         // d
        favourites.add("https://e.example/", "E");
        EXPECT_EQ(favourites.list(), (List{{"https://c.example/", ""},
                                           {"https://a.example/", "Áčko"},
                                           {"https://b.example/", "B"},
                                           {"https://e.example/", "E"}}));
        ASSERT_TRUE(favourites.flush(patience));
    }
    EXPECT_EQ(reopened(), (List{{"https://c.example/", ""},
                                {"https://a.example/", "Áčko"},
                                {"https://b.example/", "B"},
                                {"https://e.example/", "E"}}));
}

// A page already in the list is not added again, also when it was added
// before the list was read (it then goes after those of earlier runs).
TEST_F(FavouritesFile, NoPageTwiceAndEarlyAddsGoLast)
{
    {
        Favourites favourites(path);
        favourites.add("https://a.example/", "A");
        ASSERT_TRUE(favourites.flush(patience));
    }
    Favourites favourites(path);
    EXPECT_TRUE(favourites.add("https://b.example/", "B"));
    EXPECT_FALSE(favourites.add("https://b.example/", "B znovu"));
    EXPECT_TRUE(favourites.add("https://a.example/", "A znovu"));  // not known to be there yet
    EXPECT_EQ(known(favourites), (List{{"https://a.example/", "A"}, {"https://b.example/", "B"}}));
    EXPECT_FALSE(favourites.add("https://a.example/", "A potřetí"));
    EXPECT_FALSE(favourites.add("", "Nic"));
    ASSERT_TRUE(favourites.flush(patience));
    EXPECT_EQ(reopened(), (List{{"https://a.example/", "A"}, {"https://b.example/", "B"}}));
}

// Typed text is looked for as in the history: no case, no diacritics, the
// address's escaped letters read; in the user's order, no more than asked.
TEST_F(FavouritesFile, MatchesAsTheHistoryDoes)
{
    Favourites favourites(path);
    known(favourites);
    favourites.add("https://kniha.example/n%C3%A1v%C5%A1t%C4%9Bvy", "");
    favourites.add("https://zlaty.example/", "Žluťoučký kůň");
    favourites.add("https://other.example/", "Jiné");
    favourites.add("https://zluty.example/", "");
    struct Case {
        const char* typed;
        std::vector<std::string> found;
    } cases[] = {
        {"ZLUT", {"https://zlaty.example/", "https://zluty.example/"}},
        {"návštěv", {"https://kniha.example/n%C3%A1v%C5%A1t%C4%9Bvy"}},
        {"kun", {"https://zlaty.example/"}},
        {"example", {"https://kniha.example/n%C3%A1v%C5%A1t%C4%9Bvy", "https://zlaty.example/"}},
        {"", {}},
        {"nikde", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> found;
        for (const auto& favourite : favourites.matching(c.typed, 2))
            found.push_back(favourite.address);
        EXPECT_EQ(found, c.found) << c.typed;
    }
}

// A damaged file is kept aside and a fresh one used; the user is told once.
TEST_F(FavouritesFile, ADamagedFileIsMovedAsideAndToldOnce)
{
    write_file(path, binary_junk());
    {
        Favourites favourites(path);
        EXPECT_EQ(favourites.take_notice(), "");  // nothing is known before it is read
        EXPECT_TRUE(known(favourites).empty());
        EXPECT_EQ(favourites.take_notice(),
                  "Soubor s oblíbenými stránkami byl poškozený nebo nešel zapisovat, a proto byl odložen jako "
                  "„favourites.sqlite.poškozený-1“. Oblíbené stránky se ukládají do nového souboru.");
        EXPECT_EQ(favourites.take_notice(), "");
        favourites.add("https://a.example/", "A");
        ASSERT_TRUE(favourites.flush(patience));
    }
    EXPECT_EQ(read_file(path + ".poškozený-1"), binary_junk());
    Favourites next(path);
    EXPECT_EQ(known(next), (List{{"https://a.example/", "A"}}));
    EXPECT_EQ(next.take_notice(), "");
}

// Another program holding the file's write lock: the file is not moved
// aside, the list is read, the favourite added waits in memory and is
// written once it lets go, after the other program's own.
TEST_F(FavouritesFile, AHeldFileIsWaitedForAndNothingIsLost)
{
    {
        Favourites earlier(path);
        earlier.add("https://earlier.example/", "Dříve");
        ASSERT_TRUE(earlier.flush(patience));
    }
    OtherWriter other(path, "BEGIN IMMEDIATE",
                      "INSERT INTO favourites (address, title, position) VALUES ('https://other.example/', '', 2);");
    ASSERT_TRUE(other.holding());
    {
        Favourites favourites(path);
        EXPECT_EQ(known(favourites), (List{{"https://earlier.example/", "Dříve"}}));
        favourites.add("https://during.example/", "Mezitím");
        EXPECT_EQ(favourites.take_notice(), "");
        EXPECT_TRUE(other.commit());
        EXPECT_TRUE(favourites.flush(patience));
    }
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"favourites.sqlite"});
    EXPECT_EQ(reopened(), (List{{"https://earlier.example/", "Dříve"},
                                {"https://other.example/", ""},
                                {"https://during.example/", "Mezitím"}}));
}

}  // namespace
