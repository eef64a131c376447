// The answers remembered for sites' questions, kept in a file of a throwaway
// folder: kept across runs, forgotten one by one or all, changed before the
// file is read, and a file that is damaged or held by another program.
#include "engine/siteanswers.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/otherwriter.h"
#include "tests/testfiles.h"

namespace {

using Kind = SiteAnswers::Kind;
using Answers = std::vector<SiteAnswers::Answer>;

constexpr std::chrono::seconds patience{30};

// The answers kept, once the file has been read.
Answers read(SiteAnswers& answers)
{
    answers.open();
    while (!answers.known())
        g_main_context_iteration(nullptr, TRUE);
    return answers.all();
}

class SiteAnswersFile : public testing::Test {
protected:
    TempDir dir;
    const std::string path = dir.path() + "/permissions.sqlite";

    // A run of the program that keeps what `use` does and ends.
    template <typename Use>
    void run(Use use)
    {
        SiteAnswers answers(path);
        read(answers);
        use(answers);
        ASSERT_TRUE(answers.flush(patience));
    }
};

// What is kept stands in later runs, per origin and kind; only the kinds
// that may be remembered are; forgetting one leaves the others, and
// forgetting all leaves none.
TEST_F(SiteAnswersFile, KeptAcrossRunsAndForgottenOneOrAll)
{
    run([](SiteAnswers& answers) {
        answers.keep(Kind::Location, "https://a.cz", 1);
        answers.keep(Kind::Notifications, "https://a.cz", 0);
        answers.keep(Kind::Location, "http://b.cz:8080", 0);
        answers.keep(Kind::Location, "https://a.cz", 0);
        answers.keep(Kind::PageDialog, "https://a.cz", 0);
        answers.keep(Kind::PasswordOffer, "https://c.cz", 0);
    });
    SiteAnswers next(path);
    EXPECT_EQ(next.find(Kind::Location, "https://a.cz"), std::nullopt) << "known before the file was read";
    EXPECT_EQ(read(next), (Answers{{Kind::Location, "http://b.cz:8080", 0},
                                   {Kind::Location, "https://a.cz", 0},
                                   {Kind::Notifications, "https://a.cz", 0}}));
    EXPECT_EQ(next.find(Kind::Notifications, "https://a.cz"), 0);
    EXPECT_EQ(next.find(Kind::Notifications, "http://b.cz:8080"), std::nullopt);
    next.forget(Kind::Location, "https://a.cz");
    ASSERT_TRUE(next.flush(patience));

    SiteAnswers third(path);
    EXPECT_EQ(read(third),
              (Answers{{Kind::Location, "http://b.cz:8080", 0}, {Kind::Notifications, "https://a.cz", 0}}));
    third.forget_all();
    EXPECT_TRUE(third.all().empty());
    ASSERT_TRUE(third.flush(patience));
    SiteAnswers last(path);
    EXPECT_TRUE(read(last).empty());
}

// An answer kept or forgotten before the file has been read holds over
// what the file has.
TEST_F(SiteAnswersFile, ChangesBeforeTheReadHoldOverTheFile)
{
    run([](SiteAnswers& answers) {
        answers.keep(Kind::Location, "https://a.cz", 0);
        answers.keep(Kind::Location, "https://b.cz", 0);
        answers.keep(Kind::Location, "https://c.cz", 0);
    });
    SiteAnswers answers(path);
    answers.keep(Kind::Location, "https://a.cz", 1);
    answers.forget(Kind::Location, "https://b.cz");
    EXPECT_EQ(read(answers), (Answers{{Kind::Location, "https://a.cz", 1}, {Kind::Location, "https://c.cz", 0}}));

    SiteAnswers cleared(path);
    cleared.forget_all();
    cleared.keep(Kind::Notifications, "https://d.cz", 1);
    EXPECT_EQ(read(cleared), (Answers{{Kind::Notifications, "https://d.cz", 1}}));
}

// A damaged file is moved aside as it was, the user has a line saying so,
// and answers are kept in a fresh file.
TEST_F(SiteAnswersFile, ADamagedFileIsMovedAsideAndToldOf)
{
    write_file(path, binary_junk());
    run([](SiteAnswers& answers) {
        const sqlitefile::Checked checked = answers.checked();
        EXPECT_EQ(checked.outcome, sqlitefile::Outcome::moved_aside);
        EXPECT_EQ(SiteAnswers::notice(checked),
                  "Soubor se zapamatovanými oprávněními webů byl poškozený nebo nešel zapisovat, a proto byl "
                  "odložen jako "
                  "„permissions.sqlite.poškozený-1“. Weby se vás zeptají znovu.");
        EXPECT_TRUE(answers.all().empty());
        answers.keep(Kind::Location, "https://a.cz", 1);
    });
    EXPECT_EQ(read_file(path + ".poškozený-1"), binary_junk());
    SiteAnswers next(path);
    EXPECT_EQ(read(next), (Answers{{Kind::Location, "https://a.cz", 1}}));
    EXPECT_EQ(SiteAnswers::notice(next.checked()), "");
}

// Another program holding the file's write lock: the file is read, not
// moved aside, and what is kept meanwhile waits and is written once it
// lets go, beside what the other program wrote.
TEST_F(SiteAnswersFile, AHeldFileIsWaitedFor)
{
    run([](SiteAnswers& answers) { answers.keep(Kind::Location, "https://a.cz", 0); });
    OtherWriter other(path, "BEGIN IMMEDIATE",
                      "INSERT INTO answers (origin, kind, answer) VALUES ('https://other.cz', 'location', 1);");
    ASSERT_TRUE(other.holding());
    {
        SiteAnswers answers(path);
        EXPECT_EQ(read(answers), (Answers{{Kind::Location, "https://a.cz", 0}}));
        answers.keep(Kind::Notifications, "https://b.cz", 1);
        EXPECT_TRUE(other.commit());
        EXPECT_TRUE(answers.flush(patience));
    }
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"permissions.sqlite"});
    SiteAnswers next(path);
    EXPECT_EQ(read(next), (Answers{{Kind::Location, "https://a.cz", 0},
                                   {Kind::Notifications, "https://b.cz", 1},
                                   {Kind::Location, "https://other.cz", 1}}));
}

}  // namespace
