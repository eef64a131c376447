// The main window's first timer tick restores the saved state: the home page,
// the transparency with its settings controls, and the welcome of the first
// start, from good files and from damaged, foreign or odd ones alike.
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "settingsfile/settings.h"
#include "app/windowset.h"
#include "frstx/frst.h"
#include "setbox/setbox.h"
#include "tests/testfiles.h"
#include "tests/windowfixture.h"
#include "varrx/varr.h"
#include "web/web.h"

using namespace std::string_literals;

namespace {

// Runs the event loop until a timeout added now, as often as the main
// window's timer (every millisecond), has fired: a tick the timer still had
// to give would have come no later.
bool run_loop_past_next_tick()
{
    bool fired = false;
    Glib::signal_timeout().connect_once([&fired] { fired = true; }, 1);
    return WindowTest::pump_until([&fired] { return fired; });
}

struct StartUpCase {
    std::string name;
    std::optional<std::string> stored;  // the settings file, if there is one
    std::string home;  // settings' home text, address box, first tab, page loaded
    bool blend;        // window transparency, check box and scroll bar enabled
    int level;         // the window's and the scroll bar's
    bool welcome;      // the welcome dialog shows
    // The settings file after the first start. Left out, the file is as it
    // was unless the welcome showed, which adds its mark to it.
    std::optional<std::string> after = std::nullopt;
};

std::vector<StartUpCase> start_up_cases()
{
    const std::string mib(1 << 20, 'x');
    const std::string home = "http://127.0.0.1/";
    const std::string good = "home_adress=" + home + "\nalphablend=1\nalphablendvalue=150\nFirstRunned=1\n";
    return {
        {"NoFile", std::nullopt, "blank", false, 220, true, "[Setting]\nFirstRunned=1\n"},
        {"Level40BecomesLevel41", "[Setting]\nFirstRunned=1\nalphablend=1\nalphablendvalue=40\n", "blank", true, 41,
         false},
        {"DollarHex40", "[Setting]\nFirstRunned=1\nalphablend=1\nalphablendvalue=$28\n", "blank", true, 41, false},
        {"ZeroXHex40", "[Setting]\nFirstRunned=1\nalphablend=1\nalphablendvalue=0x28\n", "blank", true, 41, false},
        {"Above255EndsAt255", "[Setting]\nFirstRunned=1\nalphablend=1\nalphablendvalue=300\n", "blank", true, 255,
         false},
        {"NegativeEndsAt0", "[Setting]\nFirstRunned=1\nalphablend=1\nalphablendvalue=-5\n", "blank", true, 0, false},
        {"ScrollBarsOwnPosition", "[Setting]\nFirstRunned=1\nalphablendvalue=200\n", "blank", false, 200, false},
        {"JunkLevelIs220", "[Setting]\nFirstRunned=1\nalphablend=1\nalphablendvalue=abc\n", "blank", true, 220, false},
        {"BlendOffKeepsLevel", "[Setting]\nFirstRunned=1\nalphablend=0\nalphablendvalue=100\n", "blank", false, 100,
         false},
        {"BlendQuotedBlankIsOff", "[Setting]\nFirstRunned=1\nalphablend=\" 1\"\nalphablendvalue=100\n", "blank", false,
         100, false},
        {"BlendUnquotedBlankIsTrimmed", "[Setting]\nFirstRunned=1\nalphablend= 1\nalphablendvalue=100\n", "blank", true,
         100, false},
        {"BlendYesIsOff", "[Setting]\nFirstRunned=1\nalphablend=yes\nalphablendvalue=60\n", "blank", false, 60, false},
        {"HomeFromFile", "[Setting]\nhome_adress=http://127.0.0.1/home\nFirstRunned=1\n", "http://127.0.0.1/home", false,
         220, false},
        {"EmptyHome", "[Setting]\nhome_adress=\nFirstRunned=1\n", "", false, 220, false},
        {"FirstRunned0", "[Setting]\nFirstRunned=0\nhome_adress=http://127.0.0.1/\n", "http://127.0.0.1/", false, 220,
         true, "[Setting]\nFirstRunned=1\nhome_adress=http://127.0.0.1/\n"},
        {"FirstRunnedMissing", "[Setting]\r\nalphablend=1\r\n", "blank", true, 220, true,
         "[Setting]\r\nalphablend=1\r\nFirstRunned=1\r\n"},
        {"FirstRunnedOtherValue", "[Setting]\nFirstRunned=2\n", "blank", false, 220, false},
        {"FirstRunnedEmpty", "[Setting]\nFirstRunned=\n", "blank", false, 220, false},

        // Damaged, foreign or odd files: the program starts, and every
        // setting reads as the file rules say (the first occurrence in the
        // section wins; anything missing takes its default).
        {"NoFileContents", "", "blank", false, 220, true},
        {"BinaryJunk", binary_junk(8192), "blank", false, 220, true},
        {"BinaryJunkThenSettings", binary_junk(8192) + "\n[Setting]\n" + good, home, true, 150, false},
        {"SettingsThenBinaryJunk", "[Setting]\n" + good + binary_junk(8192), home, true, 150, false},
        {"NulInsideValues",
         "[Setting]\nhome_adress=" + home + "a\0b\nalphablend=1\0x\nalphablendvalue=15\0" "0\nFirstRunned=1\0\n"s,
         home + "a", true, 15, false},
        {"NulBeforeEqualsSign", "[Setting]\nhome_adress\0=x\nalphablend=1\nFirstRunned=1\n"s, "blank", true, 220,
         false},
        {"NulInSectionHeader", "[Set\0ting]\nalphablend=1\n"s, "blank", false, 220, true},
        {"MibCommentLine", "[Setting]\n;" + mib + "\n" + good, home, true, 150, false},
        {"MibJunkLineWithoutEqualsSign", "[Setting]\n" + mib + "\n" + good, home, true, 150, false},
        {"MibValueCutTo2047Characters", "[Setting]\nhome_adress=" + mib + "\nFirstRunned=1\n",
         std::string(2047, 'x'), false, 220, false},
        {"MibKeyName", "[Setting]\n" + mib + "=1\n" + good, home, true, 150, false},
        {"MibSectionName", "[" + mib + "]\nalphablend=1\n[Setting]\nFirstRunned=1\n", "blank", false, 220, false},
        {"MibLastLineWithoutNewline", "[Setting]\n" + good + "junk=" + mib, home, true, 150, false},
        {"ByteOrderMark", "\xEF\xBB\xBF[Setting]\n" + good, home, true, 150, false},
        {"ByteOrderMarkOnly", "\xEF\xBB\xBF", "blank", false, 220, true},
        {"Crlf",
         "[Setting]\r\nhome_adress=" + home + "\r\nalphablend=1\r\nalphablendvalue=150\r\nFirstRunned=1\r\n",
         home, true, 150, false},
        {"CrlfWithoutFinalNewline",
         "[Setting]\r\nhome_adress=" + home + "\r\nalphablend=1\r\nalphablendvalue=150\r\nFirstRunned=1",
         home, true, 150, false},
        {"CrlfFileCutAfterCarriageReturn",
         "[Setting]\r\nhome_adress=" + home + "\r\nalphablend=1\r\nFirstRunned=1\r\nalphablendvalue=150\r", home, true,
         150, false},
        // Line ends of a single carriage return make the file one line: the
        // section header followed by text that is not read.
        {"CarriageReturnsOnly", "[Setting]\rhome_adress=" + home + "\ralphablend=1\rFirstRunned=1\r", "blank", false,
         220, true},
        {"NoSectionHeader", good, "blank", false, 220, true},
        {"KeysBeforeSectionHeader", good + "[Setting]\n", "blank", false, 220, true},
        {"SectionTwiceFirstWins",
         "[Setting]\nhome_adress=http://127.0.0.1/first\nalphablendvalue=100\n"
         "[Setting]\nhome_adress=http://127.0.0.1/second\nalphablendvalue=200\nalphablend=1\nFirstRunned=1\n",
         "http://127.0.0.1/first", true, 100, false},
        {"KeyTwiceFirstWins",
         "[Setting]\nalphablendvalue=100\nalphablendvalue=200\nalphablend=1\nalphablend=0\n"
         "FirstRunned=1\nFirstRunned=0\n",
         "blank", true, 100, false},
        {"FirstRunMarkTwiceFirstWins", "[Setting]\nFirstRunned=0\nFirstRunned=1\n", "blank", false, 220, true},
        {"KeysInOtherSections",
         "[Other]\nhome_adress=http://127.0.0.1/other\nalphablend=1\n[Setting]\nalphablendvalue=99\n"
         "[More]\nFirstRunned=1\n",
         "blank", false, 99, true},
        {"InvalidUtf8ValueReadAsCzechCodePage",
         "[Setting]\nhome_adress=" + home + "\xE1\x9A\nalphablend=1\nFirstRunned=1\n", home + "áš", true, 220,
         false},
        {"CutUtf8Sequence", "[Setting]\nhome_adress=" + home + "\xC4\nFirstRunned=1\n", home + "Ä", false, 220,
         false},
        {"InvalidUtf8InSwitchAndLevel", "[Setting]\nalphablend=1\xFF\nalphablendvalue=1\xA0\nFirstRunned=1\n",
         "blank", false, 220, false},
        {"InvalidUtf8InKeyName", "[Setting]\nhome_adress\xE1=x\nalphablend=1\nFirstRunned=1\n", "blank", true,
         220, false},
    };
}

class StartUpTest : public WindowTest, public testing::WithParamInterface<StartUpCase> {
protected:
    // Runs the start-up tick, answering the welcome dialog; says how often
    // the welcome showed.
    int start_up()
    {
        ModalAnswer welcome(*frst, [] { frst->Button1Click(); });
        ModalAnswer warning(*varr, [] { varr->Button2Click(); });
        Form1->Timer1Timer();
        EXPECT_FALSE(welcome.left_open);
        EXPECT_EQ(warning.shown, 0);
        return welcome.shown;
    }

    void expect_state(const StartUpCase& c, const std::string& when)
    {
        EXPECT_EQ(view1().calls, std::vector<std::string>{"Navigate " + c.home}) << when;
        EXPECT_TRUE(view2().calls.empty()) << when;
        EXPECT_EQ(setbox1->Edit1.get_text(), c.home) << when;
        EXPECT_EQ(Form1->adr.get_text(), c.home) << when;
        EXPECT_EQ(Form1->TabSheet1.Caption(), c.home) << when;
        EXPECT_EQ(Form1->TabSheet2.Caption(), "Záložka 2") << when;
        EXPECT_EQ(Form1->AlphaBlend(), c.blend) << when;
        EXPECT_EQ(setbox1->CheckBox1.get_active(), c.blend) << when;
        EXPECT_EQ(setbox1->sc.get_sensitive(), c.blend) << when;
        EXPECT_EQ(static_cast<int>(Form1->AlphaBlendValue()), c.level) << when;
        EXPECT_EQ(setbox1->Position(), c.level) << when;
        EXPECT_TRUE(reports.empty()) << when << ": " << (reports.empty() ? "" : reports.front());
    }
};

TEST_P(StartUpTest, RestoresSavedState)
{
    const StartUpCase& c = GetParam();
    if (c.stored) {
        write_settings(*c.stored);
        ASSERT_TRUE(read_settings() == *c.stored) << "the settings file could not be prepared";
    }

    EXPECT_EQ(start_up(), c.welcome ? 1 : 0);
    expect_state(c, "first start");
    if (c.after) {
        EXPECT_TRUE(read_settings() == *c.after) << read_settings().substr(0, 200);
    } else if (!c.welcome) {
        EXPECT_TRUE(c.stored && read_settings() == *c.stored) << read_settings().substr(0, 200);
    }
    // The welcome is shown once: its mark goes into the file, and the write
    // leaves every other setting reading as before at the next start.
    if (c.welcome) {
        EXPECT_EQ(TIniFile(settings_path).ReadString("Setting", "FirstRunned", "missing"), "1")
            << read_settings().substr(0, 200);
    }

    restart();
    // The home page was started before the window was built, from the same
    // setting as the tick's.
    EXPECT_EQ(view1().started_early, c.home);
    EXPECT_TRUE(view2().started_early.empty());
    EXPECT_EQ(start_up(), 0) << "the welcome dialog showed again";
    expect_state(c, "second start");
}

INSTANTIATE_TEST_SUITE_P(StartUp, StartUpTest, testing::ValuesIn(start_up_cases()),
                         [](const auto& info) { return info.param.name; });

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
    ASSERT_TRUE(run_loop_past_next_tick());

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
    ASSERT_TRUE(run_loop_past_next_tick());

    EXPECT_EQ(welcome.shown, 1);
    EXPECT_FALSE(reported_before_welcome_closed);
    EXPECT_EQ(reports, std::vector<std::string>{"Unable to write to " + settings_path});
    EXPECT_EQ(read_settings(), stored);
    EXPECT_EQ(view1().calls, std::vector<std::string>{"Navigate http://127.0.0.1/"});
    EXPECT_FALSE(Form1->Timer1.Enabled());
}

}  // namespace
