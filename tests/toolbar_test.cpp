// The toolbar's hover pictures under the pointer, what the web views' events
// do to the pictures and progress bars, and what switching tabs shows.
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/windowset.h"
#include "tests/windowfixture.h"
#include "web/web.h"

namespace {

// ---- The toolbar's pictures by name ----

struct Named {
    // Pairs the name used in expected vectors with a member pointer that is read through the
    // global Form1 at call time.
    const char* name;
    Picture TForm1::*picture;
};

// Built once as a function-local static. Its order fixes the order of visible_hovers and
// all_hover_names, so expected vectors must list hover names in this order: forward2_act comes
// before refa, for example.
const std::vector<Named>& hover_pictures()
{
    static const std::vector<Named> all = {
        {"back_act", &TForm1::back_act}, {"forward_act", &TForm1::forward_act}, {"back2_act", &TForm1::back2_act},
        {"forward2_act", &TForm1::forward2_act}, {"home_act", &TForm1::home_act}, {"refa", &TForm1::refa},
        {"sta", &TForm1::sta}, {"gogoa", &TForm1::gogoa},
    };
    return all;
}

// Same positions as hover_pictures, so the picture at each index is the one whose hover sits at
// that index.
const std::vector<Named>& normal_pictures()
{
    static const std::vector<Named> all = {
        {"back", &TForm1::back}, {"forward", &TForm1::forward}, {"back2", &TForm1::back2},
        {"forward2", &TForm1::forward2}, {"home", &TForm1::home}, {"ref", &TForm1::ref},
        {"st", &TForm1::st}, {"gogo", &TForm1::gogo},
    };
    return all;
}

// Names come out in hover_pictures order, not in the order the hovers were shown.
std::vector<std::string> visible_hovers()
{
    std::vector<std::string> names;
    for (const Named& h : hover_pictures())
        if ((Form1->*h.picture).get_visible())
            names.push_back(h.name);
    return names;
}

std::vector<std::string> all_hover_names()
{
    std::vector<std::string> names;
    for (const Named& h : hover_pictures())
        names.push_back(h.name);
    return names;
}

// Reads sensitivity, not visibility; show_whole_toolbar requires all eight to be sensitive.
std::vector<std::string> enabled_pictures()
{
    std::vector<std::string> names;
    for (const Named& n : normal_pictures())
        if ((Form1->*n.picture).get_sensitive())
            names.push_back(n.name);
    return names;
}

std::vector<std::string> visible_panels()
{
    std::vector<std::string> names;
    // Panel1 and Panel8 are not listed, so moves over them never change this result. The addresses
    // are taken from Form1 on each call.
    const std::vector<std::pair<const char*, Gtk::Widget*>> panels = {
        {"Panel2", &Form1->Panel2}, {"Panel3", &Form1->Panel3}, {"Panel4", &Form1->Panel4},
        {"Panel5", &Form1->Panel5}, {"Panel6", &Form1->Panel6}, {"Panel7", &Form1->Panel7},
        {"Panel9", &Form1->Panel9}, {"Panel10", &Form1->Panel10},
    };
    for (const auto& [name, panel] : panels)
        if (panel->get_visible())
            names.push_back(name);
    return names;
}

struct BarState {
    int min, max, position;
    // The defaulted comparison checks min, max and position together, so one EXPECT_EQ covers a
    // whole bar.
    bool operator==(const BarState&) const = default;
};

BarState state(const ProgressBar& bar)
{
    return {bar.Min(), bar.Max(), bar.Position()};
}

// googletest finds this through argument-dependent lookup, so a failure prints the three numbers
// instead of raw bytes.
void PrintTo(const BarState& s, std::ostream* os)
{
    *os << "{min " << s.min << ", max " << s.max << ", position " << s.position << "}";
}

// The main window on screen with every picture panel shown and every picture
// enabled, so that each picture can be reached by the pointer.
class ToolbarTest : public WindowTest {
protected:
    void show_whole_toolbar()
    {
        // After show_main alone, Panel3 is hidden and Panel9 shows only on the second tab, so
        // these panels are shown by hand to put every picture within the pointer's reach.
        show_main();
        Form1->Panel3.show();
        Form1->Panel9.show();
        Form1->Panel10.show();
        // back2 starts disabled (see SecondBackPictureStartsDisabled). This event from the second
        // view enables it so that all eight pictures count as enabled.
        view2().RaiseCommandStateChange(WebView::CSC_NAVIGATEBACK, 1);
        pump();
        ASSERT_EQ(enabled_pictures().size(), normal_pictures().size());
    }

    // Every hover picture shown by moving the pointer over its picture.
    void hover_everything()
    {
        // Only the bare toolbar hides hovers, so each hover shown along the way is still shown at
        // the end.
        for (const Named& n : normal_pictures())
            move_over(Form1->*n.picture);
        ASSERT_EQ(visible_hovers(), all_hover_names());
    }
};

// ---- Hover pictures ----

using ToolbarHoverTest = ToolbarTest;

struct HoverCase {
    const char* name;
    Picture TForm1::*normal;
    const char* hover;
};

// Each case names a normal picture and the single hover name that moving over it must show.
class ToolbarHoverShowTest : public ToolbarTest, public testing::WithParamInterface<HoverCase> {};

TEST_P(ToolbarHoverShowTest, MoveOverPictureShowsOnlyItsHover)
{
    show_whole_toolbar();
    Form1->adr.set_text("typed");
    // Snapshot taken before the move, so the check below shows that hovering changes no panel.
    const auto panels = visible_panels();

    move_over(Form1->*GetParam().normal);

    EXPECT_EQ(visible_hovers(), std::vector<std::string>{GetParam().hover});
    EXPECT_EQ(enabled_pictures().size(), normal_pictures().size());
    EXPECT_EQ(visible_panels(), panels);
    EXPECT_EQ(Form1->adr.get_text(), "typed");
    // Hovering alone must reach neither web view and raise no report.
    EXPECT_TRUE(view1().calls.empty());
    EXPECT_TRUE(view2().calls.empty());
    EXPECT_TRUE(reports.empty());
}

// The lambda turns each case's name into the test name suffix, for example
// MoveOverPictureShowsOnlyItsHover/Back.
INSTANTIATE_TEST_SUITE_P(Pictures, ToolbarHoverShowTest,
                         testing::ValuesIn(std::vector<HoverCase>{
                             {"Back", &TForm1::back, "back_act"},
                             {"Back2", &TForm1::back2, "back2_act"},
                             {"Forward", &TForm1::forward, "forward_act"},
                             {"Forward2", &TForm1::forward2, "forward2_act"},
                             {"Home", &TForm1::home, "home_act"},
                             {"Refresh", &TForm1::ref, "refa"},
                             {"Stop", &TForm1::st, "sta"},
                             {"Go", &TForm1::gogo, "gogoa"},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

// The hide order is forward_act before back_act and forward2_act before back2_act, which differs
// from hover_pictures. It is therefore recorded through signal_hide, because visible_hovers could
// only show the end state.
TEST_F(ToolbarHoverTest, BareToolbarHidesEveryHoverInItsOrder)
{
    show_whole_toolbar();
    hover_everything();
    std::vector<std::string> hidden;
    for (const Named& h : hover_pictures())
        (Form1->*h.picture).signal_hide().connect([&hidden, name = h.name] { hidden.push_back(name); });

    // Panel1 is the bare toolbar, the one place in these tests where every hover is hidden.
    move_over(Form1->Panel1);

    EXPECT_EQ(hidden, (std::vector<std::string>{"forward_act", "back_act", "forward2_act", "back2_act", "home_act",
                                                 "refa", "sta", "gogoa"}));
    EXPECT_TRUE(visible_hovers().empty());
    EXPECT_EQ(enabled_pictures().size(), normal_pictures().size());
}

struct KeepCase {
    const char* name;
    std::function<void()> move;
};

class ToolbarHoverKeepTest : public ToolbarTest, public testing::WithParamInterface<KeepCase> {};

// Moves over anything but the bare toolbar leave the hover pictures as they are.
TEST_P(ToolbarHoverKeepTest, MoveLeavesHoversShown)
{
    show_whole_toolbar();
    hover_everything();

    // The lambdas have no fixture instance, so they call WindowTest's static helpers.
    GetParam().move();

    EXPECT_EQ(visible_hovers(), all_hover_names());
}

INSTANTIATE_TEST_SUITE_P(
    Elsewhere, ToolbarHoverKeepTest,
    testing::ValuesIn(std::vector<KeepCase>{
        {"AddressBoxText",
         [] {
             // The address box's text has its own input window; the motion lands three pixels
             // inside it.
             GdkWindow* text = WindowTest::input_window(Form1->adr);
             ASSERT_NE(text, nullptr);
             WindowTest::motion_at(text, 3, 3);
         }},
        // The address box's frame is drawn on the toolbar's window, around
        // the window of its text.
        {"AddressBoxFrame",
         [] {
             // A point one pixel inside the left edge of the box at mid-height lies on the frame.
             // The assertion checks that the text window starts further right, so the motion
             // reaches Panel1's window without touching the text, yet the hovers must stay.
             const auto box = Form1->adr.get_allocation();
             int left = 0, top = 0;
             gdk_window_get_position(WindowTest::input_window(Form1->adr), &left, &top);
             ASSERT_GT(left, box.get_x() + 1);
             WindowTest::motion_at(Form1->Panel1.get_window()->gobj(), box.get_x() + 1,
                                   box.get_y() + box.get_height() / 2);
         }},
        {"HoverPicture", [] { WindowTest::move_over(Form1->home_act); }},
        {"OtherPicture", [] { WindowTest::move_over(Form1->ref); }},
        {"Page", [] { WindowTest::move_over(Form1->WebBrowser1->widget()); }},
        {"TabSheet", [] { WindowTest::move_over(Form1->TabSheet1); }},
        {"StatusBar", [] { WindowTest::move_over(Form1->Panel8); }},
        {"ProgressBar", [] { WindowTest::move_over(Form1->ProgressBar2); }},
        {"Menu", [] { WindowTest::move_over(Form1->MainMenu1); }},
        {"Tabs",
         [] {
             // The tab strip is reached through PageControl1's input window rather than through a
             // child widget.
             GdkWindow* tabs = WindowTest::input_window(Form1->PageControl1);
             ASSERT_NE(tabs, nullptr);
             WindowTest::motion_at(tabs, 3, 3);
         }},
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolbarHoverTest, HomeHoverStaysOverThePageUntilTheBareToolbar)
{
    // Uses show_main alone, so only the home hover is shown when the moves begin.
    show_main();
    move_over(Form1->home);
    ASSERT_TRUE(Form1->home_act.get_visible());

    // Neither the page nor the tab sheet counts as the bare toolbar, so home_act must still be
    // shown after both moves.
    move_over(view1().widget());
    move_over(Form1->TabSheet1);
    EXPECT_TRUE(Form1->home_act.get_visible());

    move_over(Form1->Panel1);
    EXPECT_FALSE(Form1->home_act.get_visible());
}

// Back and forward pictures are disabled by their view's events.
struct DisableCase {
    const char* name;
    Picture TForm1::*normal;
    Picture TForm1::*hover;
    int view;  // 1 or 2
    int command;
};

class ToolbarDisabledTest : public ToolbarTest, public testing::WithParamInterface<DisableCase> {
protected:
    // Raises the state change on the case's view with 1 or 0, then pumps so the window's handler
    // runs before the next check.
    void set_enabled(bool on)
    {
        RecordingView& view = GetParam().view == 1 ? view1() : view2();
        view.RaiseCommandStateChange(GetParam().command, on ? 1 : 0);
        pump();
    }
};

TEST_P(ToolbarDisabledTest, DisabledPictureShowsNoHoverAndHidesNothing)
{
    const DisableCase& c = GetParam();
    show_whole_toolbar();
    // Home's hover is shown first, so the test can see that moving over the disabled picture
    // neither shows its own hover nor hides this one.
    move_over(Form1->home);
    set_enabled(false);
    ASSERT_FALSE((Form1->*c.normal).get_sensitive());

    move_over(Form1->*c.normal);
    EXPECT_EQ(visible_hovers(), std::vector<std::string>{"home_act"});

    // Enabled again, the same move shows it.
    set_enabled(true);
    move_over(Form1->*c.normal);
    EXPECT_TRUE((Form1->*c.hover).get_visible());
}

TEST_P(ToolbarDisabledTest, DisablingKeepsAShownHover)
{
    const DisableCase& c = GetParam();
    show_whole_toolbar();
    move_over(Form1->*c.normal);
    ASSERT_TRUE((Form1->*c.hover).get_visible());

    // Disabling affects the normal picture only. The hover already shown keeps both its visibility
    // and its sensitivity.
    set_enabled(false);

    EXPECT_FALSE((Form1->*c.normal).get_sensitive());
    EXPECT_TRUE((Form1->*c.hover).get_visible());
    EXPECT_TRUE((Form1->*c.hover).is_sensitive());
}

// The first view's events drive back and forward; the second view's events drive back2 and
// forward2.
INSTANTIATE_TEST_SUITE_P(Pictures, ToolbarDisabledTest,
                         testing::ValuesIn(std::vector<DisableCase>{
                             {"Back", &TForm1::back, &TForm1::back_act, 1, WebView::CSC_NAVIGATEBACK},
                             {"Forward", &TForm1::forward, &TForm1::forward_act, 1, WebView::CSC_NAVIGATEFORWARD},
                             {"Back2", &TForm1::back2, &TForm1::back2_act, 2, WebView::CSC_NAVIGATEBACK},
                             {"Forward2", &TForm1::forward2, &TForm1::forward2_act, 2, WebView::CSC_NAVIGATEFORWARD},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolbarHoverTest, SecondBackPictureStartsDisabled)
{
    show_main();
    // Page 1 is the second tab, where Panel9 holds back2. No event has enabled it here, so moving
    // over it must show no hover.
    Form1->PageControl1.set_current_page(1);
    pump();
    ASSERT_TRUE(Form1->Panel9.get_visible());

    move_over(Form1->back2);

    EXPECT_TRUE(visible_hovers().empty());
}

struct HoverClickCase {
    const char* name;
    Picture TForm1::*normal;
    Picture TForm1::*hover;
    // Page index, 0 or 1, of the tab whose view must receive the call.
    int tab;
    const char* call;  // on the active tab's view
    bool stays;
};

class ToolbarHoverClickTest : public ToolbarTest, public testing::WithParamInterface<HoverClickCase> {};

TEST_P(ToolbarHoverClickTest, BackAndForwardHideTheirHoverOthersKeepIt)
{
    const HoverClickCase& c = GetParam();
    // Both views are set this way before anything is shown.
    view1().can_go_back = view1().can_go_forward = true;
    view2().can_go_back = view2().can_go_forward = true;
    show_whole_toolbar();
    Form1->PageControl1.set_current_page(c.tab);
    pump();
    // Switching tabs changes which panels show (see ToolbarTabSwitchTest), so Panel3 and Panel10
    // are shown again after the switch.
    Form1->Panel3.show();
    Form1->Panel10.show();
    move_over(Form1->*c.normal);
    ASSERT_TRUE((Form1->*c.hover).get_visible());

    // The click goes to the hover picture, which lies over the normal one.
    click(Form1->*c.hover);

    // Page 0 belongs to the first view and page 1 to the second.
    const RecordingView& active = c.tab == 0 ? view1() : view2();
    ASSERT_FALSE(active.calls.empty());
    EXPECT_EQ(active.calls.front(), c.call);
    EXPECT_EQ((Form1->*c.hover).get_visible(), c.stays);
    EXPECT_TRUE(reports.empty());
    // When a click hides the hover, moving over the normal picture again must bring it back.
    if (!c.stays) {
        // The picture under it takes the pointer again.
        move_over(Form1->*c.normal);
        EXPECT_TRUE((Form1->*c.hover).get_visible());
    }
}

// The call strings are the first entries in the active view's record. "Navigate adr" holds the
// address box text, which reads "adr" after show_main.
INSTANTIATE_TEST_SUITE_P(
    Pictures, ToolbarHoverClickTest,
    testing::ValuesIn(std::vector<HoverClickCase>{
        {"Back", &TForm1::back, &TForm1::back_act, 0, "GoBack", false},
        {"Forward", &TForm1::forward, &TForm1::forward_act, 0, "GoForward", false},
        {"Back2", &TForm1::back2, &TForm1::back2_act, 1, "GoBack", false},
        {"Forward2", &TForm1::forward2, &TForm1::forward2_act, 1, "GoForward", false},
        {"Go", &TForm1::gogo, &TForm1::gogoa, 0, "Navigate adr", true},
        {"Home", &TForm1::home, &TForm1::home_act, 1, "Navigate blank", true},
        {"Refresh", &TForm1::ref, &TForm1::refa, 0, "Refresh", true},
        {"Stop", &TForm1::st, &TForm1::sta, 1, "Stop", true},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- View events ----

struct CommandStateCase {
    const char* name;
    int view;  // 1 or 2
    int command;
    // The raw value passed with the event; the table shows which values count as enable.
    int enable;
    // Null means the event must leave every picture as it was.
    const char* picture;  // the picture it sets, or null for none
    bool enabled;
};

class ToolbarCommandStateTest : public ToolbarTest,
                                public testing::WithParamInterface<std::tuple<CommandStateCase, bool>> {};

// Run from all pictures enabled and from all disabled, so that both setting
// and leaving alone show.
TEST_P(ToolbarCommandStateTest, SetsOnlyItsViewsPicture)
{
    // start is the sensitivity all eight pictures are given before the event, taken from
    // testing::Bool.
    const auto& [c, start] = GetParam();
    show_whole_toolbar();
    // Two hovers are shown first, so the test also shows that a state event neither hides nor
    // disables a hover.
    move_over(Form1->ref);
    move_over(Form1->forward2);
    for (const Named& n : normal_pictures())
        (Form1->*n.picture).set_sensitive(start);

    (c.view == 1 ? view1() : view2()).RaiseCommandStateChange(c.command, c.enable);
    pump();

    for (const Named& n : normal_pictures()) {
        // Only the named picture takes c.enabled. For example, BackOff run from all enabled leaves
        // back disabled and the other seven enabled.
        const bool expected = c.picture && std::string(c.picture) == n.name ? c.enabled : start;
        EXPECT_EQ((Form1->*n.picture).get_sensitive(), expected) << n.name;
    }
    EXPECT_EQ(visible_hovers(), (std::vector<std::string>{"forward2_act", "refa"}));
    for (const Named& h : hover_pictures())
        EXPECT_TRUE((Form1->*h.picture).is_sensitive()) << h.name;
}

// Command 1 sets forward and command 2 sets back. The enable value counts by its low 16 bits:
// 0x10001 has low half 1 and enables, 0x10000 has low half 0 and disables, and -1 has low half
// 0xFFFF and enables. Commands -1, 0, 3, 0xFFFF and 0x10001 change nothing.
INSTANTIATE_TEST_SUITE_P(
    Events, ToolbarCommandStateTest,
    testing::Combine(testing::ValuesIn(std::vector<CommandStateCase>{
                         {"ForwardOn", 1, 1, 1, "forward", true},
                         {"ForwardOff", 1, 1, 0, "forward", false},
                         {"BackOn", 1, 2, 1, "back", true},
                         {"BackOff", 1, 2, 0, "back", false},
                         {"TrueIsMinusOne", 1, 2, -1, "back", true},
                         {"AnyLowBitsEnable", 1, 1, 0xFFFF, "forward", true},
                         {"SignBitOfLowHalfEnables", 1, 1, 0x8000, "forward", true},
                         {"HighBitsAreIgnored", 1, 2, 0x10001, "back", true},
                         {"OnlyHighBitsDisable", 1, 2, 0x10000, "back", false},
                         {"OnlyHighBitsDisableForward", 1, 1, 0x70000, "forward", false},
                         {"SecondForwardOn", 2, 1, 1, "forward2", true},
                         {"SecondForwardOff", 2, 1, 0, "forward2", false},
                         {"SecondBackOn", 2, 2, 5, "back2", true},
                         {"SecondBackOff", 2, 2, 0x10000, "back2", false},
                         {"CommandMinusOne", 1, -1, 1, nullptr, false},
                         {"CommandZero", 1, 0, 0, nullptr, false},
                         {"CommandThree", 1, 3, 1, nullptr, false},
                         {"CommandFFFF", 1, 0xFFFF, 0, nullptr, false},
                         {"CommandWithHighBits", 1, 0x10001, 0, nullptr, false},
                         {"SecondCommandThree", 2, 3, 0, nullptr, false},
                         {"SecondCommandMinusOne", 2, -1, 1, nullptr, false},
                     }),
                     testing::Bool()),
    [](const auto& info) {
        // Each table row runs twice, and the suffix tells the two starting states apart.
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_FromEnabled" : "_FromDisabled");
    });

struct ProgressCase {
    const char* name;
    int view;  // 1 or 2
    // Raised in order on the case's view before one pump.
    std::vector<std::pair<int, int>> reports;  // (Progress, ProgressMax)
    BarState expected;
};

class ToolbarProgressTest : public ToolbarTest, public testing::WithParamInterface<ProgressCase> {};

TEST_P(ToolbarProgressTest, DrivesItsViewsBarOnly)
{
    const ProgressCase& c = GetParam();
    show_main();
    // The first tab's bar is ProgressBar2, the second's ProgressBar1.
    ProgressBar& own = c.view == 1 ? Form1->ProgressBar2 : Form1->ProgressBar1;
    ProgressBar& other = c.view == 1 ? Form1->ProgressBar1 : Form1->ProgressBar2;
    // A range that no report gives, so that every step shows.
    own.SetMax(300);
    // Every case expects min 0 afterwards, so a report must reset this min of 20.
    own.SetMin(20);
    own.SetPosition(250);
    // The other bar gets values that no report gives, so any stray update would change {0, 7, 3}.
    other.SetMax(7);
    other.SetPosition(3);

    for (const auto& [progress, max] : c.reports)
        (c.view == 1 ? view1() : view2()).RaiseProgressChange(progress, max);
    pump();

    EXPECT_EQ(state(own), c.expected);
    EXPECT_EQ(state(other), (BarState{0, 7, 3}));
}

// After the reports, the expected bar has min 0, max equal to the last ProgressMax, and position
// equal to the last Progress held within 0..max. For example, AboveMaxIsClamped reports 150 of 100
// and expects position 100, and a final report of -1 expects position 0.
INSTANTIATE_TEST_SUITE_P(Events, ToolbarProgressTest,
                         testing::ValuesIn(std::vector<ProgressCase>{
                             {"FirstViewFirstBar", 1, {{40, 100}}, {0, 100, 40}},
                             {"SecondViewSecondBar", 2, {{40, 100}}, {0, 100, 40}},
                             {"SmallerRangeThanBefore", 1, {{5, 10}}, {0, 10, 5}},
                             {"AboveMaxIsClamped", 2, {{150, 100}}, {0, 100, 100}},
                             {"BelowZeroIsClamped", 1, {{-50, 100}}, {0, 100, 0}},
                             {"Full", 1, {{1000, 1000}}, {0, 1000, 1000}},
                             {"Growing", 2, {{10, 100}, {60, 100}, {90, 100}}, {0, 100, 90}},
                             {"NewRangeMidway", 1, {{90, 100}, {30, 1000}}, {0, 1000, 30}},
                             {"FinalReportLeavesZero", 1, {{10, 100}, {100, 100}, {-1, 100}}, {0, 100, 0}},
                             {"FinalReportWithNoRange", 2, {{50, 100}, {-1, 0}}, {0, 0, 0}},
                             {"MaxFirstThenMinKeepsMinAtZero", 1, {{3, -5}}, {0, 0, 0}},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

using ToolbarViewEventTest = ToolbarTest;

TEST_F(ToolbarViewEventTest, SecondViewUpdatesItsTabWhileTheFirstIsActive)
{
    // The first tab is active, so every event below comes from the tab that is not shown.
    show_main();
    ASSERT_EQ(Form1->PageControl1.get_current_page(), 0);
    Form1->adr.set_text("typed");
    const auto panels = visible_panels();

    view2().RaiseCommandStateChange(WebView::CSC_NAVIGATEBACK, 1);
    view2().RaiseProgressChange(25, 50);
    view2().RaiseStatusTextChange("Stažení odmítnuto: soubor.pdf");
    pump();

    EXPECT_TRUE(Form1->back2.get_sensitive());
    // back belongs to the first view, so it keeps its state from show_main.
    EXPECT_TRUE(Form1->back.get_sensitive());
    EXPECT_EQ(Form1->Tab2.StatusText.get_text(), "Stažení odmítnuto: soubor.pdf");
    EXPECT_EQ(Form1->Tab1.StatusText.get_text(), "");
    EXPECT_EQ(visible_panels(), panels);
    EXPECT_EQ(state(Form1->ProgressBar1), (BarState{0, 50, 25}));
    // ProgressBar2 belongs to the first view and stays at its starting {0, 100, 0}.
    EXPECT_EQ(state(Form1->ProgressBar2), (BarState{0, 100, 0}));
    EXPECT_EQ(Form1->adr.get_text(), "typed");
    // No pointer has moved yet, so no hover may appear from the events.
    EXPECT_TRUE(visible_hovers().empty());

    Form1->PageControl1.set_current_page(1);
    pump();
    // Panel9 is back2's panel, so after the switch it must be visible.
    ASSERT_TRUE(Form1->Panel9.get_visible());
    EXPECT_TRUE(Form1->back2.get_sensitive());
    move_over(Form1->back2);
    // The enablement set while the tab was hidden is in force once it shows.
    EXPECT_EQ(visible_hovers(), std::vector<std::string>{"back2_act"});
    // Switching tabs leaves the bar values that the hidden tab's events set.
    EXPECT_EQ(state(Form1->ProgressBar1), (BarState{0, 50, 25}));
}

TEST_F(ToolbarViewEventTest, FirstViewUpdatesItsTabWhileTheSecondIsActive)
{
    show_main();
    Form1->PageControl1.set_current_page(1);
    pump();
    const auto panels = visible_panels();

    view1().RaiseCommandStateChange(WebView::CSC_NAVIGATEBACK, 0);
    view1().RaiseProgressChange(70, 200);
    view1().RaiseStatusTextChange("Staženo");
    // The empty text raised last must leave the status line empty.
    view1().RaiseStatusTextChange("");
    pump();

    EXPECT_EQ(Form1->Tab1.StatusText.get_text(), "");
    EXPECT_EQ(Form1->Tab2.StatusText.get_text(), "");
    EXPECT_FALSE(Form1->back.get_sensitive());
    EXPECT_FALSE(Form1->back2.get_sensitive());
    EXPECT_EQ(visible_panels(), panels);
    EXPECT_EQ(state(Form1->ProgressBar2), (BarState{0, 200, 70}));
    EXPECT_EQ(state(Form1->ProgressBar1), (BarState{0, 100, 0}));
    // The address box shows the caption of the active second tab, not anything from the first
    // view.
    EXPECT_EQ(Form1->adr.get_text(), "Záložka 2");

    Form1->PageControl1.set_current_page(0);
    pump();
    ASSERT_TRUE(Form1->Panel2.get_visible());
    // back was disabled by the first view's event while its tab was hidden, so it shows no hover.
    move_over(Form1->back);
    EXPECT_TRUE(visible_hovers().empty());
    EXPECT_EQ(state(Form1->ProgressBar2), (BarState{0, 200, 70}));
}

// Zrušit stands beside the line of a download that runs, in that download's
// tab only, stops that download, and goes with the next line.
TEST_F(ToolbarViewEventTest, ZrusitStandsBesideARunningDownloadAndStopsIt)
{
    show_main();
    // Bundles the widgets of the tab under test. other_tabs is the other tab's cancel button,
    // which must stay hidden.
    struct TabParts {
        RecordingView& view;
        Gtk::Label& text;
        Gtk::Button& cancel;
        Gtk::Button& other_tabs;
    };
    for (int page : {0, 1}) {
        SCOPED_TRACE(page);
        TabParts tab = page == 0
                           ? TabParts{view1(), Form1->Tab1.StatusText, Form1->Tab1.CancelDownload, Form1->Tab2.CancelDownload}
                           : TabParts{view2(), Form1->Tab2.StatusText, Form1->Tab2.CancelDownload, Form1->Tab1.CancelDownload};
        Form1->PageControl1.set_current_page(page);
        pump();
        EXPECT_FALSE(tab.cancel.get_visible());
        std::vector<std::string> cancelled;
        // Two downloads are reported, each with its own cancel callback; the status line and the
        // button follow the latest one.
        tab.view.RaiseDownloadProgress("Stahuje se „a.bin“: 1 kB", [&] { cancelled.push_back("a.bin"); });
        tab.view.RaiseDownloadProgress("Stahuje se „b.bin“: 2 kB", [&] { cancelled.push_back("b.bin"); });
        pump();
        EXPECT_EQ(tab.text.get_text(), "Stahuje se „b.bin“: 2 kB");
        ASSERT_TRUE(tab.cancel.get_visible());
        EXPECT_FALSE(tab.other_tabs.get_visible());

        click(tab.cancel);
        // Only the callback that came with the latest line runs.
        EXPECT_EQ(cancelled, std::vector<std::string>{"b.bin"});

        // A later plain status text replaces the download line and hides the button with it.
        tab.view.RaiseStatusTextChange("Zablokováno vyskakovací okno: http://x/");
        pump();
        EXPECT_FALSE(tab.cancel.get_visible());
        EXPECT_EQ(tab.text.get_text(), "Zablokováno vyskakovací okno: http://x/");
    }
}

// ---- Tab switching ----

using ToolbarTabTest = ToolbarTest;

TEST_F(ToolbarTabTest, FirstShowingHidesForward)
{
    // Panel3 is visible before the window is first shown and is hidden by show_main.
    ASSERT_TRUE(Form1->Panel3.get_visible());

    show_main();

    EXPECT_EQ(visible_panels(), (std::vector<std::string>{"Panel2", "Panel4", "Panel5", "Panel6", "Panel7"}));
    EXPECT_EQ(Form1->adr.get_text(), "adr");
}

struct SwitchCase {
    const char* name;
    std::function<void(int)> switch_to;
};

class ToolbarTabSwitchTest : public ToolbarTest, public testing::WithParamInterface<SwitchCase> {};

TEST_P(ToolbarTabSwitchTest, EachTabShowsItsOwnPanelsAndCaption)
{
    show_main();
    Form1->TabSheet1.SetCaption("http://first/");
    Form1->adr.set_text("typed");
    // Following the note in DrivesItsViewsBarOnly, the first view fills ProgressBar2 and the
    // second fills ProgressBar1, which gives the expectations at the end.
    view1().RaiseProgressChange(30, 60);
    view2().RaiseProgressChange(2, 4);
    // The bars are hidden, and Panel3 and Panel10 are shown, so the checks after the switch see
    // that the switch restores them.
    Form1->ProgressBar1.hide();
    Form1->ProgressBar2.hide();
    Form1->Panel3.show();
    Form1->Panel10.show();

    GetParam().switch_to(1);

    EXPECT_EQ(Form1->PageControl1.get_current_page(), 1);
    EXPECT_EQ(Form1->adr.get_text(), "Záložka 2");
    // The second tab shows Panel9 where the first shows Panel2; Panel3 and Panel10 are hidden
    // again.
    EXPECT_EQ(visible_panels(), (std::vector<std::string>{"Panel4", "Panel5", "Panel6", "Panel7", "Panel9"}));
    EXPECT_TRUE(Form1->ProgressBar1.get_visible());
    EXPECT_TRUE(Form1->ProgressBar2.get_visible());

    // The same disorder is set up again so that the switch back is checked the same way.
    Form1->Panel3.show();
    Form1->Panel10.show();
    Form1->ProgressBar1.hide();
    Form1->ProgressBar2.hide();
    GetParam().switch_to(0);

    EXPECT_EQ(Form1->PageControl1.get_current_page(), 0);
    EXPECT_EQ(Form1->adr.get_text(), "http://first/");
    EXPECT_EQ(visible_panels(), (std::vector<std::string>{"Panel2", "Panel4", "Panel5", "Panel6", "Panel7"}));
    EXPECT_TRUE(Form1->ProgressBar1.get_visible());
    EXPECT_TRUE(Form1->ProgressBar2.get_visible());
    // The captions are left as they were, and so are the bars.
    EXPECT_EQ(Form1->TabSheet1.Caption(), "http://first/");
    EXPECT_EQ(Form1->TabSheet2.Caption(), "Záložka 2");
    EXPECT_EQ(state(Form1->ProgressBar2), (BarState{0, 60, 30}));
    EXPECT_EQ(state(Form1->ProgressBar1), (BarState{0, 4, 2}));
    EXPECT_TRUE(view1().calls.empty());
    EXPECT_TRUE(view2().calls.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ToolbarTabSwitchTest,
    testing::ValuesIn(std::vector<SwitchCase>{
        {"SetCurrentPage",
         [](int page) {
             Form1->PageControl1.set_current_page(page);
             // Pumping lets the page-change handlers run before the checks.
             WindowTest::pump();
         }},
        {"ClickOnTab",
         [](int page) {
             TabSheet& sheet = page == 0 ? Form1->TabSheet1 : Form1->TabSheet2;
             GdkWindow* tabs = WindowTest::input_window(Form1->PageControl1);
             ASSERT_NE(tabs, nullptr);
             double x = 0, y = 0;
             // Takes the centre of the tab's label within the tab strip's window and clicks there,
             // as a user would.
             WindowTest::centre_in(sheet.TabLabel(), tabs, x, y);
             WindowTest::click_at(tabs, x, y);
         }},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// The new tab's panels are in place by the time its caption reaches the
// address box.
TEST_F(ToolbarTabTest, PanelsChangeBeforeTheAddress)
{
    show_main();
    Form1->TabSheet1.SetCaption("first");
    std::vector<std::string> seen;
    // Each change of the address box records its text together with the panels visible at that
    // moment, so the entries show whether the panels had already changed.
    Form1->adr.signal_changed().connect([&seen] {
        seen.push_back(Form1->adr.get_text() + (Form1->Panel9.get_visible() ? " Panel9" : "") +
                       (Form1->Panel2.get_visible() ? " Panel2" : ""));
    });

    Form1->PageControl1.set_current_page(1);
    pump();
    Form1->PageControl1.set_current_page(0);
    pump();

    // Exactly two changes are expected, one per switch, and each already shows the new tab's
    // panel.
    EXPECT_EQ(seen, (std::vector<std::string>{"Záložka 2 Panel9", "first Panel2"}));
}

}  // namespace
