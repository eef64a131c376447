// The main window's first timer tick restores the saved state: the home page,
// the transparency with its settings controls, and the welcome of the first
// start.
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "app/windowset.h"
#include "frstx/frst.h"
#include "setbox/setbox.h"
#include "tests/windowfixture.h"
#include "varrx/varr.h"
#include "web/web.h"

namespace {

// Lets the event loop run for a while, so that a timer can fire as often as
// it is going to.
void run_loop_for(int milliseconds)
{
    const gint64 end = g_get_monotonic_time() + milliseconds * G_TIME_SPAN_MILLISECOND;
    while (g_get_monotonic_time() < end) {
        Gtk::Main::iteration(false);
        g_usleep(1000);
    }
}

struct StartUpCase {
    const char* name;
    const char* stored;  // settings file, or null for none
    const char* home;    // settings' home text, address box, first tab, page loaded
    bool blend;          // window transparency, check box and scroll bar enabled
    int level;           // the window's level
    int position;        // the scroll bar's
    bool welcome;
    const char* after;   // settings file afterwards; null: as it was
};

class StartUpTest : public WindowTest, public testing::WithParamInterface<StartUpCase> {};

std::vector<StartUpCase> start_up_cases()
{
    return {
        {"NoFile", nullptr, "blank", false, 220, 220, true, "[Setting]\nFirstRunned=1\n"},
        {"Level40BecomesLevel41", "[Setting]\nFirstRunned=1\nalphablend=1\nalphablendvalue=40\n", "blank", true, 41, 41,
         false, nullptr},
        {"DollarHex40", "[Setting]\nFirstRunned=1\nalphablend=1\nalphablendvalue=$28\n", "blank", true, 41, 41, false,
         nullptr},
        {"ZeroXHex40", "[Setting]\nFirstRunned=1\nalphablend=1\nalphablendvalue=0x28\n", "blank", true, 41, 41, false,
         nullptr},
        {"Above255EndsAt255", "[Setting]\nFirstRunned=1\nalphablend=1\nalphablendvalue=300\n", "blank", true, 255, 255,
         false, nullptr},
        {"NegativeEndsAt0", "[Setting]\nFirstRunned=1\nalphablend=1\nalphablendvalue=-5\n", "blank", true, 0, 0, false,
         nullptr},
        {"ScrollBarsOwnPosition", "[Setting]\nFirstRunned=1\nalphablendvalue=200\n", "blank", false, 200, 200, false,
         nullptr},
        {"JunkLevelIs220", "[Setting]\nFirstRunned=1\nalphablend=1\nalphablendvalue=abc\n", "blank", true, 220, 220,
         false, nullptr},
        {"BlendOffKeepsLevel", "[Setting]\nFirstRunned=1\nalphablend=0\nalphablendvalue=100\n", "blank", false, 100, 100,
         false, nullptr},
        {"BlendQuotedBlankIsOff", "[Setting]\nFirstRunned=1\nalphablend=\" 1\"\nalphablendvalue=100\n", "blank", false,
         100, 100, false, nullptr},
        {"BlendUnquotedBlankIsTrimmed", "[Setting]\nFirstRunned=1\nalphablend= 1\nalphablendvalue=100\n", "blank", true,
         100, 100, false, nullptr},
        {"BlendYesIsOff", "[Setting]\nFirstRunned=1\nalphablend=yes\nalphablendvalue=60\n", "blank", false, 60, 60,
         false, nullptr},
        {"HomeFromFile", "[Setting]\nhome_adress=http://127.0.0.1/home\nFirstRunned=1\n", "http://127.0.0.1/home", false,
         220, 220, false, nullptr},
        {"EmptyHome", "[Setting]\nhome_adress=\nFirstRunned=1\n", "", false, 220, 220, false, nullptr},
        {"FirstRunned0", "[Setting]\nFirstRunned=0\nhome_adress=http://127.0.0.1/\n", "http://127.0.0.1/", false, 220,
         220, true, "[Setting]\nFirstRunned=1\nhome_adress=http://127.0.0.1/\n"},
        {"FirstRunnedMissing", "[Setting]\r\nalphablend=1\r\n", "blank", true, 220, 220, true,
         "[Setting]\r\nalphablend=1\r\nFirstRunned=1\r\n"},
        {"FirstRunnedOtherValue", "[Setting]\nFirstRunned=2\n", "blank", false, 220, 220, false, nullptr},
        {"FirstRunnedEmpty", "[Setting]\nFirstRunned=\n", "blank", false, 220, 220, false, nullptr},
    };
}

TEST_P(StartUpTest, RestoresSavedState)
{
    const StartUpCase& c = GetParam();
    if (c.stored)
        write_settings(c.stored);
    ModalAnswer welcome(*frst, [] { frst->Button1Click(); });
    ModalAnswer warning(*varr, [] { varr->Button2Click(); });

    Form1->Timer1Timer();

    EXPECT_EQ(setbox1->Edit1.get_text(), c.home);
    EXPECT_EQ(Form1->adr.get_text(), c.home);
    EXPECT_EQ(Form1->TabSheet1.Caption(), c.home);
    EXPECT_EQ(Form1->TabSheet2.Caption(), "Záložka 2");
    EXPECT_EQ(view1().calls, std::vector<std::string>{std::string("Navigate ") + c.home});
    EXPECT_TRUE(view2().calls.empty());
    EXPECT_EQ(Form1->AlphaBlend(), c.blend);
    EXPECT_EQ(Form1->AlphaBlendValue(), c.level);
    EXPECT_EQ(setbox1->CheckBox1.get_active(), c.blend);
    EXPECT_EQ(setbox1->sc.get_sensitive(), c.blend);
    EXPECT_EQ(setbox1->Position(), c.position);
    EXPECT_EQ(welcome.shown, c.welcome ? 1 : 0);
    EXPECT_FALSE(welcome.left_open);
    EXPECT_EQ(warning.shown, 0);
    EXPECT_EQ(read_settings(), c.after ? c.after : c.stored);
    EXPECT_TRUE(reports.empty());
}

INSTANTIATE_TEST_SUITE_P(StartUp, StartUpTest, testing::ValuesIn(start_up_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

using StartUpTickTest = WindowTest;

TEST_F(StartUpTickTest, WelcomeComesAfterEverythingElseAndIsRecordedWhenClosed)
{
    const std::string stored = "[Setting]\nhome_adress=http://127.0.0.1/\nalphablend=1\nalphablendvalue=90\n";
    write_settings(stored);
    std::vector<std::string> calls_then;
    std::string file_then;
    int level_then = -1, position_then = -1;
    ModalAnswer welcome(*frst, [&] {
        calls_then = view1().calls;
        file_then = read_settings();
        level_then = Form1->AlphaBlendValue();
        position_then = setbox1->Position();
        frst->Button1Click();
    });

    Form1->Timer1Timer();

    ASSERT_EQ(welcome.shown, 1);
    EXPECT_EQ(calls_then, std::vector<std::string>{"Navigate http://127.0.0.1/"});
    EXPECT_EQ(file_then, stored);
    EXPECT_EQ(level_then, 90);
    EXPECT_EQ(position_then, 90);
    EXPECT_EQ(read_settings(), stored + "FirstRunned=1\n");
}

TEST_F(StartUpTickTest, RealTimerTicksOnce)
{
    ModalAnswer welcome(*frst, [] { frst->Button1Click(); });
    Form1->Timer1.SetEnabled(true);

    ASSERT_TRUE(pump_until([this] { return !Form1->Timer1.Enabled() && read_settings() == "[Setting]\nFirstRunned=1\n"; }));
    run_loop_for(100);

    EXPECT_EQ(view1().calls, std::vector<std::string>{"Navigate blank"});
    EXPECT_EQ(welcome.shown, 1);
    EXPECT_FALSE(Form1->Timer1.Enabled());
    EXPECT_TRUE(reports.empty());
}

TEST_F(StartUpTickTest, UnwritableFileOnFirstRunIsReportedAfterTheWelcome)
{
    const std::string stored = "[Setting]\nhome_adress=http://127.0.0.1/\n";
    write_settings(stored);
    ASSERT_EQ(chmod(settings_path.c_str(), 0444), 0);
    bool reported_before_welcome_closed = false;
    ModalAnswer welcome(*frst, [&] {
        reported_before_welcome_closed = !reports.empty();
        frst->Button1Click();
    });
    Form1->Timer1.SetEnabled(true);

    ASSERT_TRUE(pump_until([this] { return !reports.empty(); }));
    run_loop_for(100);

    EXPECT_EQ(welcome.shown, 1);
    EXPECT_FALSE(reported_before_welcome_closed);
    EXPECT_EQ(reports, std::vector<std::string>{"Unable to write to " + settings_path});
    EXPECT_EQ(read_settings(), stored);
    EXPECT_EQ(view1().calls, std::vector<std::string>{"Navigate http://127.0.0.1/"});
    EXPECT_FALSE(Form1->Timer1.Enabled());
}

}  // namespace
