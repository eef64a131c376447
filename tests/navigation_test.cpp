// The toolbar's commands act on the active tab's view only and keep the
// address box and the tab's caption in step.
#include <gdk/gdkkeysyms.h>

#include "app/windowset.h"
#include "tests/windowfixture.h"
#include "web/web.h"

namespace {

// A key pressed while the active tab's page has the keyboard.
void key_on_page(guint key, guint modifiers = 0)
{
    // Sends the key to the widget of the view that is active when the row runs, so it reaches the
    // page of whichever tab the row switched to; the window must already be shown.
    WindowTest::press_key(Form1->ActiveView()->widget(), key, modifiers);
}

// The picture's accessible "click" action, as a screen reader runs it.
void accessible_click(Gtk::Widget& picture)
{
    // Runs action 0 through ATK instead of a pointer click, as a screen reader would, and requires
    // that action to be named click and to succeed. A failed ASSERT only returns from this helper,
    // while gtest still records the failure. The pump lets queued handlers run before the caller
    // checks.
    AtkObject* accessible = picture.get_accessible()->gobj();
    ASSERT_TRUE(ATK_IS_ACTION(accessible));
    ASSERT_STREQ(atk_action_get_name(ATK_ACTION(accessible), 0), "click");
    ASSERT_TRUE(atk_action_do_action(ATK_ACTION(accessible), 0));
    WindowTest::pump();
}

struct CommandCase {
    const char* name;
    int tab;                       // 0 first, 1 second
    const char* typed;             // text in the address box before the command
    // Written before the window is shown; with null the row writes no file, which is why home goes
    // to blank in those rows.
    const char* settings;          // settings file, or null for none
    std::function<void(WindowTest&)> act;
    const char* expected_call;     // on the active tab's view
    // Checked against both the address box and the active tab's caption, so rows that load
    // nothing, such as Refresh or Stop, still expect the typed text to become the caption.
    const char* expected_address;  // address box and the active tab's caption afterwards
};

class CommandTest : public WindowTest, public testing::WithParamInterface<CommandCase> {};

std::vector<CommandCase> command_cases()
{
    // HomeFromSettings writes the section and key in other case, with spaces around the equals
    // sign, a quoted value and CRLF ends, and expects the bare value. HomeEmptyValueIsEmpty
    // expects Navigate with an empty argument and an empty caption, not blank.
    // GoPictureHandsTextOverUnchanged keeps its leading and trailing spaces in both call and
    // caption.
    return {
        {"EnterGoesToTypedAddress", 1, "about:blank", nullptr,
         [](WindowTest&) { WindowTest::press_key(Form1->adr, GDK_KEY_Return); }, "Navigate about:blank", "about:blank"},
        {"KeypadEnterGoes", 0, "example.com", nullptr,
         [](WindowTest&) { WindowTest::press_key(Form1->adr, GDK_KEY_KP_Enter); }, "Navigate example.com", "example.com"},
        {"GoPictureHandsTextOverUnchanged", 0, "  a b  ", nullptr,
         [](WindowTest&) { WindowTest::click(Form1->gogo); }, "Navigate   a b  ", "  a b  "},
        {"GoHoverPicture", 1, "x.cz", nullptr,
         [](WindowTest&) { Form1->gogoa.show(); WindowTest::click(Form1->gogoa); }, "Navigate x.cz", "x.cz"},
        {"RefreshStoresTypedText", 0, "typed but not loaded", nullptr,
         [](WindowTest&) { WindowTest::click(Form1->ref); }, "Refresh", "typed but not loaded"},
        {"Stop", 1, "s", nullptr, [](WindowTest&) { WindowTest::click(Form1->st); }, "Stop", "s"},
        {"HomeWithoutSettingsIsBlank", 1, "whatever", nullptr,
         [](WindowTest&) { WindowTest::click(Form1->home); }, "Navigate blank", "blank"},
        {"HomeFromSettings", 0, "whatever", "[setting]\r\nHOME_ADRESS = \"http://127.0.0.1/\"\r\n",
         [](WindowTest&) { WindowTest::click(Form1->home); }, "Navigate http://127.0.0.1/", "http://127.0.0.1/"},
        {"HomeEmptyValueIsEmpty", 0, "whatever", "[Setting]\nhome_adress=\n",
         [](WindowTest&) { WindowTest::click(Form1->home); }, "Navigate ", ""},
        {"BackOnFirstTab", 0, "b", nullptr,
         [](WindowTest&) { WindowTest::click(Form1->back); }, "GoBack", "b"},
        {"SecondBackPictureActsOnActiveTab", 0, "b", nullptr,
         [](WindowTest&) { Form1->back2MouseMove(); Form1->back2Click(); }, "GoBack", "b"},
        {"ForwardOnSecondTab", 1, "f", nullptr,
         [](WindowTest&) { Form1->forward2Click(); }, "GoForward", "f"},
        // The keyboard's shortcuts run the same commands.
        {"AltLeftOnFirstTab", 0, "k", nullptr, [](WindowTest&) { key_on_page(GDK_KEY_Left, GDK_MOD1_MASK); },
         "GoBack", "k"},
        {"AltLeftOnSecondTab", 1, "k", nullptr, [](WindowTest&) { key_on_page(GDK_KEY_Left, GDK_MOD1_MASK); },
         "GoBack", "k"},
        {"AltRightOnFirstTab", 0, "k", nullptr, [](WindowTest&) { key_on_page(GDK_KEY_Right, GDK_MOD1_MASK); },
         "GoForward", "k"},
        {"AltRightInAddressBoxOnSecondTab", 1, "k", nullptr,
         [](WindowTest&) { WindowTest::press_key(Form1->adr, GDK_KEY_Right, GDK_MOD1_MASK); }, "GoForward", "k"},
        {"AltHome", 1, "k", nullptr, [](WindowTest&) { key_on_page(GDK_KEY_Home, GDK_MOD1_MASK); },
         "Navigate blank", "blank"},
        {"F5", 0, "k", nullptr, [](WindowTest&) { key_on_page(GDK_KEY_F5); }, "Refresh", "k"},
        {"CtrlRInAddressBox", 1, "k", nullptr,
         [](WindowTest&) { WindowTest::press_key(Form1->adr, GDK_KEY_r, GDK_CONTROL_MASK); }, "Refresh", "k"},
        {"EscapeOnPage", 1, "k", nullptr, [](WindowTest&) { key_on_page(GDK_KEY_Escape); }, "Stop", "k"},
        // Pictures taken by the keyboard and by assistive technologies.
        {"EnterOnFocusedRefreshPicture", 0, "k", nullptr,
         [](WindowTest&) { WindowTest::press_key(Form1->ref, GDK_KEY_Return); }, "Refresh", "k"},
        {"SpaceOnFocusedHomePicture", 1, "k", nullptr,
         [](WindowTest&) { WindowTest::press_key(Form1->home, GDK_KEY_space); }, "Navigate blank", "blank"},
        {"AccessibleClickOnGoPicture", 1, "k", nullptr, [](WindowTest&) { accessible_click(Form1->gogo); },
         "Navigate k", "k"},
        {"AccessibleClickOnStopHoverPicture", 0, "k", nullptr,
         [](WindowTest&) { Form1->sta.show(); accessible_click(Form1->sta); }, "Stop", "k"},
    };
}

TEST_P(CommandTest, ActsOnActiveTabOnly)
{
    const CommandCase& c = GetParam();
    if (c.settings)
        write_settings(c.settings);
    // Both views accept back and forward, so every back or forward row ends in a plain call with
    // no report; RefusedBackLeavesEverythingAndReportsOnce shows the report a refusal adds.
    view1().can_go_back = view1().can_go_forward = true;
    view2().can_go_back = view2().can_go_forward = true;
    show_main();
    // The views say so, which enables their pictures and keys.
    for (RecordingView* view : {&view1(), &view2()})
        for (int command : {WebView::CSC_NAVIGATEBACK, WebView::CSC_NAVIGATEFORWARD})
            view->RaiseCommandStateChange(command, 1);
    // The tab is switched and the events pumped before the address is typed, because a tab switch
    // writes the new tab's caption into the address box and would overwrite the row's text.
    Form1->PageControl1.set_current_page(c.tab);
    pump();
    Form1->adr.set_text(c.typed);

    c.act(*this);

    // Active and other are picked by the row's tab; the other tab's expected caption is its
    // caption at start, as LayoutBeforeStartUp checks, which shows the command touched only the
    // active tab.
    RecordingView& active = c.tab == 0 ? view1() : view2();
    RecordingView& other = c.tab == 0 ? view2() : view1();
    TabSheet& active_sheet = c.tab == 0 ? Form1->TabSheet1 : Form1->TabSheet2;
    TabSheet& other_sheet = c.tab == 0 ? Form1->TabSheet2 : Form1->TabSheet1;
    const std::string other_caption = c.tab == 0 ? "Záložka 2" : "TabSheet1";
    // Exactly one call: a command that reached the view twice, or made a second call as well,
    // fails here.
    EXPECT_EQ(active.calls, std::vector<std::string>{c.expected_call});
    EXPECT_TRUE(other.calls.empty());
    EXPECT_EQ(Form1->adr.get_text(), c.expected_address);
    EXPECT_EQ(active_sheet.Caption(), c.expected_address);
    EXPECT_EQ(other_sheet.Caption(), other_caption);
    EXPECT_TRUE(reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandTest, testing::ValuesIn(command_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

using NavigationTest = WindowTest;

// The window as it first appears, before any command: first tab current, no alpha blending at full
// opacity, the toolbar panel 41 pixels high and the address box 313 wide.
TEST_F(NavigationTest, LayoutBeforeStartUp)
{
    show_main();
    EXPECT_EQ(Form1->adr.get_text(), "adr");
    EXPECT_EQ(Form1->TabSheet1.Caption(), "TabSheet1");
    EXPECT_EQ(Form1->TabSheet2.Caption(), "Záložka 2");
    EXPECT_EQ(Form1->get_title(), "KormoLENS");
    EXPECT_EQ(Form1->PageControl1.get_current_page(), 0);
    EXPECT_FALSE(Form1->AlphaBlend());
    EXPECT_EQ(Form1->AlphaBlendValue(), 255);
    EXPECT_EQ(Form1->Panel1.get_allocated_height(), 41);
    EXPECT_EQ(Form1->adr.get_allocated_width(), 313);
    // With no command state raised yet, the second tab's back picture is insensitive while the
    // first tab's is not.
    EXPECT_FALSE(Form1->back2.get_sensitive());
    EXPECT_TRUE(Form1->back.get_sensitive());
    // All eight hover pictures start hidden.
    for (Picture* hover : {&Form1->back_act, &Form1->forward_act, &Form1->gogoa, &Form1->home_act,
                           &Form1->refa, &Form1->sta, &Form1->back2_act, &Form1->forward2_act})
        EXPECT_FALSE(hover->get_visible());
    EXPECT_EQ(Form1->gogo.get_tooltip_text(), "Přejít");
    EXPECT_EQ(Form1->sta.get_tooltip_text(), "Stop/ukončit načítání");
}

// A plain letter typed in the address box makes no call on the first view and leaves the first
// tab's caption as it was.
TEST_F(NavigationTest, OtherKeysOnlyEditTheText)
{
    show_main();
    Form1->adr.set_text("");
    press_key(Form1->adr, GDK_KEY_a);
    EXPECT_TRUE(view1().calls.empty());
    EXPECT_EQ(Form1->TabSheet1.Caption(), "TabSheet1");
}

// can_go_back is left as the fixture sets it, so back is refused: the call still reaches the view
// once, while hover picture, typed text and caption stay and exactly one report is made.
TEST_F(NavigationTest, RefusedBackLeavesEverythingAndReportsOnce)
{
    show_main();
    Form1->adr.set_text("typed");
    Form1->backMouseMove();
    ASSERT_TRUE(Form1->back_act.get_visible());

    click(Form1->back_act);

    EXPECT_EQ(view1().calls, std::vector<std::string>{"GoBack"});
    EXPECT_TRUE(Form1->back_act.get_visible());
    EXPECT_EQ(Form1->adr.get_text(), "typed");
    EXPECT_EQ(Form1->TabSheet1.Caption(), "TabSheet1");
    EXPECT_EQ(reports, std::vector<std::string>{"Není žádná předchozí stránka"});
}

// Only the first view is enabled and its tab is current. Back and forward hide their hover
// pictures after acting, while refresh, stop, go and home leave theirs shown.
TEST_F(NavigationTest, BackAndForwardHideTheirHoverPictureOthersKeepIt)
{
    view1().can_go_back = view1().can_go_forward = true;
    show_main();
    Form1->backMouseMove();
    click(Form1->back_act);
    EXPECT_FALSE(Form1->back_act.get_visible());
    for (Picture* hover : {&Form1->refa, &Form1->sta, &Form1->gogoa, &Form1->home_act}) {
        hover->show();
        click(*hover);
        EXPECT_TRUE(hover->get_visible());
    }
    Form1->forward_act.show();
    Form1->forwardClick();
    EXPECT_FALSE(Form1->forward_act.get_visible());
    EXPECT_TRUE(reports.empty());
}

// Activating sik1 prints through the second tab's view alone.
TEST_F(NavigationTest, PrintShowsTheActivePagesDialog)
{
    show_main();
    Form1->PageControl1.set_current_page(1);
    Form1->sik1.activate();
    EXPECT_EQ(view2().calls, std::vector<std::string>{"Print"});
    EXPECT_TRUE(view1().calls.empty());
}

// Activating Konec1 hides the main window.
TEST_F(NavigationTest, KonecEndsTheMainWindow)
{
    show_main();
    Form1->Konec1.activate();
    EXPECT_FALSE(Form1->get_visible());
}

}  // namespace
