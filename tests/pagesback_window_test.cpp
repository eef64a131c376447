// The pages back after a run that did not end properly, with recording
// views: both tabs' pages kept once the home page has loaded, offered in the
// first tab's row after a crash (a restart without the data folder closed)
// and handed back to each tab's view; forgotten, and by a normal end; a
// file that cannot be read offers nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/windowset.h"
#include "engine/pagesback.h"
#include "tests/questionrow.h"
#include "tests/testfiles.h"
#include "tests/windowfixture.h"
#include "web/web.h"

namespace {

constexpr const char* home = "http://home.example/";
constexpr const char* restore = "Obnovit stránky z minula";

pagesback::State state(const std::string& text)
{
    return {text.begin(), text.end()};
}

class PagesBackWindowTest : public WindowTest {
public:
    void SetUp() override
    {
        WindowTest::SetUp();
        write_settings(std::string("[Setting]\nFirstRunned=1\nhome_adress=") + home + "\n");
        start();
    }

    // The start-up tick: the home page is asked for; then it loads.
    void start()
    {
        const std::string before = on_disk();
        show_main();
        Form1->Timer1Timer();
        pump();
        EXPECT_FALSE(offered()) << "offered before the home page had loaded";
        EXPECT_EQ(on_disk(), before) << "the file was written before the home page had loaded";
        view1().RaiseProgressChange(-1, 100);
    }

    std::string kept_path() const { return dir + "/tabs.dat"; }
    std::string on_disk() const
    {
        return std::filesystem::exists(kept_path()) ? read_file(kept_path()) : "no file";
    }
    // Waits until the file holds the tabs' pages: changes are written a
    // moment after the write before, on the file's thread.
    bool kept(const std::string& first, const std::string& second)
    {
        const std::string wanted = pagesback::encode({state(first), state(second)});
        const gint64 end = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
        while (on_disk() != wanted) {
            if (g_get_monotonic_time() > end)
                return false;
            Gtk::Main::iteration(false);
            g_usleep(1000);
        }
        return true;
    }
    static bool offered() { return asks(Form1->Tab1.Questions, {WebView::Question::Kind::PagesBack}); }

    // A run that shows a page in each tab and is killed; the next starts.
    void crash_with(const std::string& first, const std::string& second)
    {
        view1().RaiseLocationChange(first);
        view2().RaiseLocationChange(second);
        ASSERT_TRUE(kept(first, second));
        restart();
        start();
    }
};

TEST_F(PagesBackWindowTest, AfterACrashTheOfferHandsEachTabItsPages)
{
    ASSERT_TRUE(kept(home, ""));
    crash_with("http://a.example/2", "http://b.example/");
    ASSERT_TRUE(pump_until(offered));
    EXPECT_EQ(Form1->Tab1.Questions.Text.get_text(),
              "Prohlížeč minule neskončil správně. Stránky, které v něm byly otevřené, můžete obnovit.");
    EXPECT_EQ(button_labels(Form1->Tab1.Questions), (std::vector<std::string>{restore, "Zapomenout"}));
    EXPECT_FALSE(Form1->Tab2.Questions.get_visible());
    // This run's pages are kept from now on; the offer stays while pages
    // come and go.
    EXPECT_TRUE(kept(home, ""));
    view1().RaisePageGone();
    view1().RaiseLocationChange(home);
    ASSERT_TRUE(offered());

    click(*Form1->Tab1.Questions.ButtonOf(restore));
    EXPECT_FALSE(offered());
    EXPECT_EQ(view1().calls.back(), "RestoreSession http://a.example/2");
    EXPECT_EQ(view2().calls, std::vector<std::string>{"RestoreSession http://b.example/"});
    EXPECT_EQ(Form1->TabSheet1.Caption(), "http://a.example/2");
    EXPECT_EQ(Form1->TabSheet2.Caption(), "http://b.example/");
    EXPECT_EQ(Form1->adr.get_text(), "http://a.example/2");
    EXPECT_TRUE(kept("http://a.example/2", "http://b.example/"));
}

TEST_F(PagesBackWindowTest, ForgottenAndAfterANormalEndNothingComesBack)
{
    crash_with("http://a.example/", "");
    ASSERT_TRUE(pump_until(offered));
    click(*Form1->Tab1.Questions.ButtonOf("Zapomenout"));
    EXPECT_FALSE(offered());
    EXPECT_EQ(view1().calls, std::vector<std::string>{std::string("Navigate ") + home});
    EXPECT_TRUE(view2().calls.empty());
    EXPECT_EQ(Form1->TabSheet1.Caption(), home);

    // Konec: the file goes, and the next start has nothing to offer. It
    // would have offered it before keeping its own pages.
    view1().RaiseLocationChange("http://c.example/");
    ASSERT_TRUE(kept("http://c.example/", ""));
    Form1->Konec1Click();
    close_folder();
    EXPECT_FALSE(std::filesystem::exists(kept_path()));
    restart();
    start();
    ASSERT_TRUE(kept(home, ""));
    EXPECT_FALSE(offered());
}

// A run that showed nothing but the empty page leaves nothing to offer.
TEST_F(PagesBackWindowTest, TheEmptyPageAloneIsNotOffered)
{
    view1().RaiseLocationChange("about:blank");
    ASSERT_TRUE(kept("", ""));
    restart();
    start();
    ASSERT_TRUE(kept(home, ""));
    EXPECT_FALSE(offered());
}

// Nothing is offered, the user is told, and the run keeps its pages anew.
TEST_F(PagesBackWindowTest, AFileThatCannotBeReadOffersNothing)
{
    ASSERT_TRUE(kept(home, ""));
    restart();
    write_file(kept_path(), binary_junk());
    start();
    ASSERT_TRUE(kept(home, ""));
    EXPECT_FALSE(offered());
    EXPECT_EQ(Form1->Tab1.StatusText.get_text(), "Stránky z minula nešlo obnovit: jejich soubor byl poškozený, a "
                                                   "proto byl odložen jako „tabs.dat.poškozený“.");
    EXPECT_EQ(read_file(kept_path() + ".poškozený"), binary_junk());
}

}  // namespace
