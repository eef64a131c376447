// The dialogs: the settings dialog and its transparency warning, the welcome
// dialog's transparency preview, the About box, and modal dialogs over one
// another.
#include <gdk/gdkkeysyms.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "aboutbox/about.h"
#include "app/windowset.h"
#include "frstx/frst.h"
#include "setbox/setbox.h"
#include "tests/windowfixture.h"
#include "varrx/varr.h"
#include "web/web.h"

namespace {

// What the window manager sends when the title bar's close button is used.
void send_delete(Gtk::Window& window)
{
    // The event holds its own reference to the GdkWindow because gdk_event_free releases one
    // reference on event->any.window. Without the g_object_ref, freeing the event would take away
    // a reference the window still needs.
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
    // send_event marks the event as sent from outside, as a window manager's request is, so the
    // dialog handles it as it handles the title bar's close button.
    event->any.send_event = TRUE;
    gtk_main_do_event(event);
    gdk_event_free(event);
    WindowTest::pump();
}

// ---- Settings dialog: the check box ----

struct ToggleCase {
    const char* name;
    std::function<void(bool)> set;  // checks or unchecks the box
};

class SettingsCheckBoxTest : public WindowTest, public testing::WithParamInterface<ToggleCase> {};

// Two ways to check the box. Setting its state directly and clicking it must have the same effect,
// so the test below runs once for each.
std::vector<ToggleCase> toggle_cases()
{
    return {
        {"SetActive", [](bool on) { setbox1->CheckBox1.set_active(on); }},
        {"Click", [](bool) { WindowTest::click(setbox1->CheckBox1); }},
    };
}

TEST_P(SettingsCheckBoxTest, SwitchesTransparencyAtOnce)
{
    setbox1->show();
    // As the start-up leaves it with transparency off.
    setbox1->sc.set_sensitive(false);
    // The start-up's state: the position is already 200, while the window is still fully opaque at
    // 255 because transparency is off.
    ASSERT_EQ(setbox1->Position(), 200);
    ASSERT_EQ(Form1->AlphaBlendValue(), 255);

    // Checking the box applies the position at once, with no OK needed. The level goes from 255 to
    // 200 and sc becomes sensitive.
    GetParam().set(true);
    EXPECT_TRUE(setbox1->CheckBox1.get_active());
    EXPECT_TRUE(Form1->AlphaBlend());
    EXPECT_EQ(Form1->AlphaBlendValue(), 200);
    EXPECT_TRUE(setbox1->sc.get_sensitive());

    // Unchecking turns AlphaBlend off but leaves AlphaBlendValue at 200. The effective opacity is
    // therefore 1.0, and 200 is still there for the next time the box is checked.
    GetParam().set(false);
    EXPECT_FALSE(setbox1->CheckBox1.get_active());
    EXPECT_FALSE(Form1->AlphaBlend());
    EXPECT_EQ(Form1->AlphaBlendValue(), 200);
    EXPECT_FALSE(setbox1->sc.get_sensitive());
    EXPECT_DOUBLE_EQ(Form1->EffectiveOpacity(), 1.0);
    EXPECT_TRUE(reports.empty());
}

// The case's name becomes the test's name, so each name must be letters, digits or underscores, as
// gtest requires.
INSTANTIATE_TEST_SUITE_P(Settings, SettingsCheckBoxTest, testing::ValuesIn(toggle_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Settings dialog: the scroll bar and the warning at 40 ----

// Moves the scroll bar a step at a time, as its arrows and arrow keys do.
void step(int steps)
{
    // Negative counts step backward. For example, step(-4) from 43 emits four backward steps and
    // ends at 39, which shows that one step moves one position.
    const auto direction = steps < 0 ? GTK_SCROLL_STEP_BACKWARD : GTK_SCROLL_STEP_FORWARD;
    for (int i = 0; i < std::abs(steps); ++i)
        g_signal_emit_by_name(setbox1->sc.gobj(), "move-slider", direction);
}

struct ScrollCase {
    const char* name;
    int start;
    std::function<void()> move;
    // How many times the warning is expected to be shown during the move.
    int warnings;
    int position;  // afterwards; the window's level follows it
};

class WarningScrollTest : public WindowTest, public testing::WithParamInterface<ScrollCase> {};

std::vector<ScrollCase> scroll_cases()
{
    // The positions are captured by value, so the returned lambda still has them when the test
    // calls it. Each one is set directly, one after another.
    const auto through = [](std::vector<int> positions) {
        return [positions] {
            for (int p : positions)
                setbox1->SetPosition(p);
        };
    };
    // The warning comes on arriving at 40, not on being there or passing by. Jumping from 50 to 30
    // never lands on 40, so there is no warning. Setting 40 twice warns once, but leaving 40 and
    // coming back warns again. Stepping through 40 on to 39 warns once.
    return {
        {"StepsDownTo40", 45, through({44, 43, 42, 41, 40}), 1, 40},
        {"StepsOnTo39", 45, through({44, 43, 42, 41, 40, 39}), 1, 39},
        {"StepsUpTo40", 37, through({38, 39, 40}), 1, 40},
        {"JumpOver40", 50, through({30}), 0, 30},
        {"ReachedTwiceWarnsTwice", 42, through({41, 40, 41, 40}), 2, 40},
        {"StaysAt40", 41, through({40, 40}), 1, 40},
        {"RangeStepsDown", 43, [] { step(-4); }, 1, 39},
        {"RangeStepsUp", 35, [] { step(6); }, 1, 41},
    };
}

TEST_P(WarningScrollTest, WarnsOnceOnReaching40)
{
    const ScrollCase& c = GetParam();
    setbox1->show();
    // With the box checked, the window's level follows the position, so the level can be compared
    // with the position afterwards.
    setbox1->CheckBox1.set_active(true);
    std::vector<std::pair<int, int>> seen;  // position and window level as the warning shows
    // The answer records what the user sees while the warning is up, then continues with Button2,
    // which keeps the level at 40.
    ModalAnswer warning(*varr, [&] {
        seen.emplace_back(setbox1->Position(), Form1->AlphaBlendValue());
        varr->Button2Click();
    });
    // The start is set before the move. The assertions confirm that reaching the start, even at
    // 41, 42 or 37, showed no warning.
    setbox1->SetPosition(c.start);
    ASSERT_EQ(setbox1->Position(), c.start);
    ASSERT_EQ(warning.shown, 0);

    c.move();
    // Pumping lets any work still queued by the move run before the counts are checked.
    pump();

    EXPECT_EQ(warning.shown, c.warnings);
    // Each warning must have appeared with both the position and the level exactly at 40. This
    // means the level is applied before the warning is shown, not after it is answered.
    const std::vector<std::pair<int, int>> at_40(c.warnings, {40, 40});
    EXPECT_EQ(seen, at_40);
    EXPECT_FALSE(warning.left_open);
    EXPECT_EQ(setbox1->Position(), c.position);
    EXPECT_EQ(Form1->AlphaBlendValue(), c.position);
    EXPECT_FALSE(varr->get_visible());
    EXPECT_TRUE(reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Warning, WarningScrollTest, testing::ValuesIn(scroll_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The warning's answers ----

struct AnswerCase {
    const char* name;
    bool transparency;
    std::function<void()> answer;
    int level;  // scroll bar position and window level afterwards
};

class WarningAnswerTest : public WindowTest, public testing::WithParamInterface<AnswerCase> {};

std::vector<AnswerCase> answer_cases()
{
    // Button1 sets the safer level of 100 whether or not transparency is on. The other answers all
    // leave the level at 40.
    const auto safer = [] { WindowTest::click(varr->Button1); };
    return {
        {"SaferLevelWithTransparencyOn", true, safer, 100},
        {"SaferLevelWithTransparencyOff", false, safer, 100},
        {"Continue", true, [] { WindowTest::click(varr->Button2); }, 40},
        {"TitleBarClose", true,
         [] {
             // close() asks the window to close as the title bar button does. That request arrives
             // through the event loop, so the test pumps until the warning is hidden.
             varr->close();
             WindowTest::pump_until([] { return !varr->get_visible(); });
         },
         40},
        {"DeleteEvent", true, [] { send_delete(*varr); }, 40},
    };
}

TEST_P(WarningAnswerTest, ClosesTheWarning)
{
    const AnswerCase& c = GetParam();
    setbox1->show();
    // The test first stands at 41 so that moving to 40 is an arrival and shows the warning.
    setbox1->CheckBox1.set_active(c.transparency);
    setbox1->SetPosition(41);
    ModalAnswer warning(*varr, c.answer);

    // No pump follows this call. The checks right after it show that the warning was shown and
    // answered within SetPosition itself.
    setbox1->SetPosition(40);

    EXPECT_EQ(warning.shown, 1);
    EXPECT_FALSE(warning.left_open);
    EXPECT_FALSE(varr->get_visible());
    EXPECT_FALSE(varr->IsModalShowing());
    EXPECT_EQ(setbox1->Position(), c.level);
    EXPECT_EQ(Form1->AlphaBlendValue(), c.level);
    // No answer changes whether transparency is on, not even the one that sets a safer level.
    EXPECT_EQ(Form1->AlphaBlend(), c.transparency);
    EXPECT_TRUE(reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Warning, WarningAnswerTest, testing::ValuesIn(answer_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Settings dialog: OK ----

struct SaveCase {
    const char* name;
    const char* stored;  // settings file before, or null for none
    std::function<void()> edit;
    // How many times the welcome dialog is expected to be shown while the edit runs.
    int welcomes;
    const char* saved;
};

class SettingsSaveTest : public WindowTest, public testing::WithParamInterface<SaveCase> {};

std::vector<SaveCase> save_cases()
{
    // With no file, Timer1Timer shows the welcome once, and OK then saves FirstRunned=1, home
    // blank and level 220 in place of the defaults about:blank and 200. When the stored file
    // already has FirstRunned=1, Timer1Timer shows no welcome, and the edited values replace the
    // stored ones.
    return {
        {"UntouchedDefaults", nullptr, [] {}, 0,
         "[Setting]\nhome_adress=about:blank\nalphablend=0\nalphablendvalue=200\n"},
        {"AfterFirstStart", nullptr,
         [] { Form1->Timer1Timer(); }, 1,
         "[Setting]\nFirstRunned=1\nhome_adress=blank\nalphablend=0\nalphablendvalue=220\n"},
        {"EditedValuesReplaceStoredOnes", "[Setting]\nFirstRunned=1\nhome_adress=old\nalphablend=0\nalphablendvalue=10\n",
         [] {
             Form1->Timer1Timer();
             setbox1->Edit1.set_text("http://127.0.0.1/new");
             setbox1->CheckBox1.set_active(true);
             setbox1->SetPosition(77);
         },
         0,
         "[Setting]\nFirstRunned=1\nhome_adress=http://127.0.0.1/new\nalphablend=1\nalphablendvalue=77\n"},
    };
}

TEST_P(SettingsSaveTest, OkSavesAndCloses)
{
    const SaveCase& c = GetParam();
    if (c.stored)
        write_settings(c.stored);
    // The answers are prepared before the edit, so any welcome or warning it shows is closed at
    // once instead of waiting for a user.
    ModalAnswer welcome(*frst, [] { frst->Button1Click(); });
    ModalAnswer warning(*varr, [] { varr->Button2Click(); });
    c.edit();
    EXPECT_EQ(welcome.shown, c.welcomes);
    // Moving straight to 77 never arrives at 40, so no warning may appear.
    EXPECT_EQ(warning.shown, 0);
    ModalAnswer settings(*setbox1, [] { WindowTest::click(setbox1->Button1); });

    // This opens the settings dialog, whose answer clicks OK (Button1).
    Form1->Nastaven2Click();

    EXPECT_EQ(settings.shown, 1);
    EXPECT_FALSE(settings.left_open);
    EXPECT_FALSE(setbox1->get_visible());
    EXPECT_EQ(read_settings(), c.saved);
    EXPECT_TRUE(reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingsSaveTest, testing::ValuesIn(save_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

using SettingsDialogTest = WindowTest;

TEST_F(SettingsDialogTest, OkOnReadOnlyFileReportsAndStaysOpen)
{
    const std::string stored = "[Setting]\nhome_adress=http://127.0.0.1/\n";
    write_settings(stored);
    // The file is made read-only, so OK's write fails. The failure must be reported, the dialog
    // must stay open, and the file must keep its old contents.
    ASSERT_EQ(chmod(settings_path.c_str(), 0444), 0);
    setbox1->show();
    setbox1->Edit1.set_text("http://127.0.0.1/other");

    click(setbox1->Button1);

    EXPECT_EQ(reports, std::vector<std::string>{"Unable to write to " + settings_path});
    EXPECT_TRUE(setbox1->get_visible());
    EXPECT_EQ(read_settings(), stored);
}

TEST_F(SettingsDialogTest, EditedHomeSurvivesClosingAndReopening)
{
    {
        // The block ends the first answer before a second one is made for the same dialog.
        ModalAnswer first(*setbox1, [] {
            setbox1->Edit1.set_text("http://127.0.0.1/edited");
            send_delete(*setbox1);
        });
        Form1->Nastaven2Click();
        ASSERT_EQ(first.shown, 1);
        EXPECT_FALSE(first.left_open);
    }

    std::string reopened;
    ModalAnswer second(*setbox1, [&] {
        reopened = setbox1->Edit1.get_text();
        // Closing with Close() here, like the window close before it, saves nothing. The edit
        // still shows on reopening, so the dialog keeps its text between showings while the file
        // is never created.
        setbox1->Close();
    });
    Form1->Nastaven2Click();

    EXPECT_EQ(second.shown, 1);
    EXPECT_EQ(reopened, "http://127.0.0.1/edited");
    EXPECT_FALSE(settings_exist());
}

// "použít aktuální" takes the active tab's address.
struct CurrentCase {
    const char* name;
    int tab;
    const char* expected;
};

class SettingsCurrentPageTest : public WindowTest, public testing::WithParamInterface<CurrentCase> {};

TEST_P(SettingsCurrentPageTest, TakesTheActiveTabsAddress)
{
    // Both tabs get an address, and the page switch is pumped so it takes effect before the
    // settings dialog reads the active tab.
    show_main();
    view1().location = "http://127.0.0.1/first";
    view2().location = "http://127.0.0.1/second";
    Form1->PageControl1.set_current_page(GetParam().tab);
    pump();
    setbox1->show();

    click(setbox1->Button2);

    EXPECT_EQ(setbox1->Edit1.get_text(), GetParam().expected);
    EXPECT_TRUE(reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingsCurrentPageTest,
                         testing::Values(CurrentCase{"FirstTab", 0, "http://127.0.0.1/first"},
                                         CurrentCase{"SecondTab", 1, "http://127.0.0.1/second"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Welcome dialog: the preview ----

struct PreviewCase {
    const char* name;
    // The mouse button used, by number: 1 for left, 2 for middle, 3 for right.
    guint button;
    bool was_on;
    int was_level;
};

class WelcomePreviewTest : public WindowTest, public testing::WithParamInterface<PreviewCase> {};

TEST_P(WelcomePreviewTest, TranslucentWhileHeld)
{
    const PreviewCase& c = GetParam();
    // The state before the preview: whether transparency was on, and its level.
    Form1->SetAlphaBlend(c.was_on);
    Form1->SetAlphaBlendValue(c.was_level);
    frst->show();

    press(frst->Button2, c.button);
    EXPECT_TRUE(Form1->AlphaBlend());
    EXPECT_EQ(Form1->AlphaBlendValue(), Tfrst::preview_level);

    // Release restores the level but always leaves transparency off, even in the MiddleButton
    // case, where it was on at 77 before the press.
    release(frst->Button2, c.button);
    EXPECT_FALSE(Form1->AlphaBlend());
    EXPECT_EQ(Form1->AlphaBlendValue(), c.was_level);
    EXPECT_TRUE(frst->get_visible());
    EXPECT_TRUE(reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Welcome, WelcomePreviewTest,
                         testing::Values(PreviewCase{"LeftButton", 1, false, 200},
                                         PreviewCase{"MiddleButton", 2, true, 77},
                                         PreviewCase{"RightButton", 3, false, 250}),
                         [](const auto& info) { return std::string(info.param.name); });

struct KeyboardCase {
    const char* name;
    std::function<void()> activate;
};

class WelcomeKeyboardTest : public WindowTest, public testing::WithParamInterface<KeyboardCase> {};

TEST_P(WelcomeKeyboardTest, ActivatingShowsNoPreview)
{
    Form1->SetAlphaBlend(true);
    Form1->SetAlphaBlendValue(90);
    frst->show();
    WindowTest::settle(frst->Button2);
    int clicked = 0;
    // Counting clicks tells the test when the activation has reached the button. pump_until waits
    // for it, and the assertion fails if it never comes.
    frst->Button2.signal_clicked().connect([&clicked] { ++clicked; });

    GetParam().activate();
    ASSERT_TRUE(pump_until([&clicked] { return clicked > 0; }));

    // Activation that skips press and release shows no preview, so transparency stays on at 90, as
    // it was set.
    EXPECT_TRUE(Form1->AlphaBlend());
    EXPECT_EQ(Form1->AlphaBlendValue(), 90);
    EXPECT_TRUE(reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Welcome, WelcomeKeyboardTest,
                         testing::Values(KeyboardCase{"Space", [] { WindowTest::press_key(frst->Button2, GDK_KEY_space); }},
                                         KeyboardCase{"Clicked", [] { frst->Button2.clicked(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- OK and Escape close the dialogs, as their window close does ----

struct CloseCase {
    const char* name;
    // A function rather than a reference, so the dialog is looked up only when the test runs, not
    // when the cases are built.
    std::function<Form&()> dialog;
    // What the user does once the dialog is on screen.
    std::function<void()> close;
    std::function<void()> show;
};

class DialogCloseTest : public WindowTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(DialogCloseTest, Closes)
{
    const CloseCase& c = GetParam();
    // The answer is prepared before show() opens the dialog, since it must act while the dialog is
    // on screen.
    ModalAnswer answer(c.dialog(), c.close);

    c.show();

    EXPECT_EQ(answer.shown, 1);
    EXPECT_FALSE(answer.left_open);
    EXPECT_FALSE(c.dialog().get_visible());
    EXPECT_TRUE(reports.empty());
}

// Escape is pressed on the control that has the keyboard.
void escape(Gtk::Widget& focus)
{
    // Escape is tried from different controls, such as Edit1, sc, Button1 and Label7. Each must
    // close its dialog wherever the keyboard focus is.
    WindowTest::press_key(focus, GDK_KEY_Escape);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogCloseTest,
    testing::Values(
        CloseCase{"OkOfWelcome", [] () -> Form& { return *frst; }, [] { WindowTest::click(frst->Button1); },
                  [] { frst->ShowModal(); }},
        CloseCase{"OkOfAbout", [] () -> Form& { return *about; }, [] { WindowTest::click(about->Button1); },
                  [] { Form1->Oprohlei1.activate(); }},
        CloseCase{"EscapeInSettingsFromTheHomePageBox", [] () -> Form& { return *setbox1; },
                  [] { escape(setbox1->Edit1); }, [] { setbox1->ShowModal(); }},
        CloseCase{"EscapeInSettingsFromTheScrollBar", [] () -> Form& { return *setbox1; },
                  [] { escape(setbox1->sc); }, [] { setbox1->ShowModal(); }},
        CloseCase{"EscapeInWelcome", [] () -> Form& { return *frst; }, [] { escape(frst->Button1); },
                  [] { frst->ShowModal(); }},
        CloseCase{"EscapeInAbout", [] () -> Form& { return *about; }, [] { escape(about->Label7); },
                  [] { Form1->Oprohlei1.activate(); }}),
    [](const auto& info) { return std::string(info.param.name); });

using AboutTest = WindowTest;

TEST_F(AboutTest, ShowsTheMakersHostWithoutScheme)
{
    EXPECT_EQ(about->Label7.label().get_text(), Tabout::maker_host);
    // The host is shown bare, with no scheme such as http in the label.
    EXPECT_EQ(about->Label7.label().get_text().find("http"), std::string::npos);
}

// The version the build sets is the one both dialogs show, in their own words.
TEST_F(AboutTest, VersionTextsOfTheDialogs)
{
    // Both dialogs show the same 1.1, the welcome one with the word verze before it.
    EXPECT_EQ(about->Label5.get_text(), "1.1");
    EXPECT_EQ(frst->Label2.get_text(), "verze 1.1");
}

// ---- Modal over modal ----

TEST_F(SettingsDialogTest, WarningOverModalSettingsClosesCleanly)
{
    show_main();
    setbox1->CheckBox1.set_active(true);
    setbox1->SetPosition(45);
    ModalAnswer warning(*varr, [] { WindowTest::click(varr->Button2); });
    // -1 marks an answer that never ran. If the settings answer runs, this becomes the warning
    // count at that moment.
    int warnings_during_settings = -1;
    ModalAnswer settings(*setbox1, [&] {
        // Arriving at 40 while settings is modal shows the warning nested over it. Its answer
        // (Button2) closes it before the next line runs, so the count read there is 1.
        setbox1->SetPosition(40);
        warnings_during_settings = warning.shown;
        EXPECT_TRUE(setbox1->IsModalShowing());
        EXPECT_TRUE(setbox1->get_visible());
        // Settings is closed with a window delete, as the title bar's close button does.
        send_delete(*setbox1);
    });

    // Activating the menu item runs the whole nested sequence and returns once settings is closed.
    Form1->Nastaven2.activate();

    EXPECT_EQ(settings.shown, 1);
    EXPECT_EQ(warnings_during_settings, 1);
    EXPECT_EQ(warning.shown, 1);
    EXPECT_FALSE(warning.left_open);
    EXPECT_FALSE(settings.left_open);
    EXPECT_FALSE(varr->get_visible());
    EXPECT_FALSE(setbox1->get_visible());
    EXPECT_FALSE(varr->IsModalShowing());
    EXPECT_FALSE(setbox1->IsModalShowing());
    // Continuing at the warning kept the level at 40 after both dialogs closed.
    EXPECT_EQ(Form1->AlphaBlendValue(), 40);
    EXPECT_TRUE(reports.empty());
}

}  // namespace
