// What the keyboard does beyond the toolbar's commands: which tab's handler
// a key runs, the zoom, the address box, the find bar, the program's end;
// the permission bar; the dialogs' controls for the keyboard and assistive
// technologies.
#include <gdk/gdkkeysyms.h>

#include "aboutbox/about.h"
#include "app/windowset.h"
#include "platform/controls/linklabel.h"
#include "setbox/setbox.h"
#include "tests/questionrow.h"
#include "tests/windowfixture.h"
#include "web/web.h"

namespace {

class ShortcutTest : public WindowTest {
public:
    void SetUp() override
    {
        WindowTest::SetUp();
        show_main();
    }
    static void on_page(guint key, guint modifiers = 0)
    {
        press_key(Form1->ActiveView()->widget(), key, modifiers);
    }
};

TEST_F(ShortcutTest, BackAndForwardKeysRunTheActiveTabsHandler)
{
    view2().can_go_back = view2().can_go_forward = true;
    view2().RaiseCommandStateChange(WebView::CSC_NAVIGATEBACK, 1);
    view2().RaiseCommandStateChange(WebView::CSC_NAVIGATEFORWARD, 1);
    Form1->PageControl1.set_current_page(1);
    pump();
    for (auto [key, first_hover, second_hover] :
         {std::tuple{GDK_KEY_Left, &Form1->back_act, &Form1->back2_act},
          std::tuple{GDK_KEY_Right, &Form1->forward_act, &Form1->forward2_act}}) {
        first_hover->show();
        second_hover->show();
        on_page(key, GDK_MOD1_MASK);
        // back2Click / forward2Click hide the second tab's hover picture only.
        EXPECT_TRUE(first_hover->get_visible());
        EXPECT_FALSE(second_hover->get_visible());
    }
    EXPECT_EQ(view2().calls, (std::vector<std::string>{"GoBack", "GoForward"}));
    EXPECT_TRUE(reports.empty());
}

// The view said there is an earlier page, and then refused to go there.
TEST_F(ShortcutTest, RefusedBackByKeyIsReportedLikeAClick)
{
    view1().RaiseCommandStateChange(WebView::CSC_NAVIGATEBACK, 1);
    Form1->adr.set_text("typed");
    Form1->back_act.show();
    on_page(GDK_KEY_Left, GDK_MOD1_MASK);
    EXPECT_EQ(reports, std::vector<std::string>{"Není žádná předchozí stránka"});
    EXPECT_TRUE(Form1->back_act.get_visible());
    EXPECT_EQ(Form1->TabSheet1.Caption(), "TabSheet1");
}

// The view said there is no earlier or later page: the key, like the dark
// picture, does nothing and reports nothing; once the view allows the move
// again, the key makes it.
TEST_F(ShortcutTest, KeysOfDisabledPicturesDoNothing)
{
    struct Case {
        int page;
        guint key;
        int command;
        const char* move;
    };
    for (const Case& c : {Case{0, GDK_KEY_Left, WebView::CSC_NAVIGATEBACK, "GoBack"},
                          Case{0, GDK_KEY_Right, WebView::CSC_NAVIGATEFORWARD, "GoForward"},
                          Case{1, GDK_KEY_Left, WebView::CSC_NAVIGATEBACK, "GoBack"},
                          Case{1, GDK_KEY_Right, WebView::CSC_NAVIGATEFORWARD, "GoForward"}}) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << ", " << c.move);
        RecordingView& view = c.page == 0 ? view1() : view2();
        view.calls.clear();
        Form1->PageControl1.set_current_page(c.page);
        pump();
        view.RaiseCommandStateChange(c.command, 0);
        on_page(c.key, GDK_MOD1_MASK);
        pump();
        EXPECT_TRUE(view.calls.empty());
        EXPECT_TRUE(reports.empty());

        view.can_go_back = view.can_go_forward = true;
        view.RaiseCommandStateChange(c.command, 1);
        on_page(c.key, GDK_MOD1_MASK);
        EXPECT_EQ(view.calls, std::vector<std::string>{c.move});
        view.can_go_back = view.can_go_forward = false;
    }
}

// A tab not used yet: its view has no page at all, though the second tab's
// forward picture starts lit. The keys wait for the view to say where it can
// go; the picture, clicked, still asks the view and reports its refusal.
TEST_F(ShortcutTest, KeysOfAnUnusedTabDoNothingWhileItsPictureStaysLit)
{
    for (int page : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "page " << page);
        Form1->PageControl1.set_current_page(page);
        pump();
        on_page(GDK_KEY_Right, GDK_MOD1_MASK);
        on_page(GDK_KEY_Left, GDK_MOD1_MASK);
        on_page(GDK_KEY_Forward);
        pump();
        EXPECT_TRUE((page == 0 ? view1() : view2()).calls.empty());
        EXPECT_TRUE(reports.empty());
    }
    ASSERT_TRUE(Form1->forward2.is_sensitive());
    Form1->Panel10.show();
    move_over(Form1->forward2);
    click(Form1->forward2_act);
    EXPECT_EQ(reports, std::vector<std::string>{"Není žádná další stránka"});
}

TEST_F(ShortcutTest, EscapeOutsideThePageStopsNothing)
{
    press_key(Form1->adr, GDK_KEY_Escape);
    EXPECT_TRUE(view1().calls.empty());
}

TEST_F(ShortcutTest, ZoomStepsOnTheActiveViewOnly)
{
    struct Step {
        guint key;
        double zoom;
    };
    for (Step step : {Step{GDK_KEY_plus, 1.1}, Step{GDK_KEY_equal, 1.25}, Step{GDK_KEY_KP_Add, 1.5},
                      Step{GDK_KEY_minus, 1.25}, Step{GDK_KEY_0, 1.0}, Step{GDK_KEY_minus, 0.9}}) {
        on_page(step.key, GDK_CONTROL_MASK);
        EXPECT_DOUBLE_EQ(view1().zoom, step.zoom) << gdk_keyval_name(step.key);
    }
    for (int i = 0; i < 20; ++i)
        on_page(GDK_KEY_minus, GDK_CONTROL_MASK);
    EXPECT_DOUBLE_EQ(view1().zoom, 0.3);
    EXPECT_DOUBLE_EQ(view2().zoom, 1.0);
    EXPECT_TRUE(view2().calls.empty());
}

TEST_F(ShortcutTest, KeysWorkWhateverTheLayout)
{
    on_page(GDK_KEY_plus, GDK_CONTROL_MASK);
    // A Czech layout gives "é" on the key of 0, a Cyrillic one "д" on the key of L.
    press_key(Form1->WebBrowser1->widget(), GDK_KEY_eacute, GDK_CONTROL_MASK, GDK_KEY_0);
    EXPECT_DOUBLE_EQ(view1().zoom, 1.0);
    press_key(Form1->WebBrowser1->widget(), GDK_KEY_Cyrillic_de, GDK_CONTROL_MASK, GDK_KEY_l);
    EXPECT_TRUE(Form1->adr.has_focus());
    // Without Ctrl, the letter is the page's.
    press_key(Form1->WebBrowser1->widget(), GDK_KEY_eacute, 0, GDK_KEY_0);
    EXPECT_EQ(view1().calls, (std::vector<std::string>{"SetZoomLevel", "SetZoomLevel"}));
}

TEST_F(ShortcutTest, CtrlLSelectsTheAddressBox)
{
    Form1->adr.set_text("napsáno");
    on_page(GDK_KEY_l, GDK_CONTROL_MASK);
    EXPECT_TRUE(Form1->adr.has_focus());
    int start = -1, end = -1;
    ASSERT_TRUE(Form1->adr.get_selection_bounds(start, end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 7);
    EXPECT_TRUE(view1().calls.empty());
}

TEST_F(ShortcutTest, FindBarInTheActiveTabsPanel)
{
    Form1->PageControl1.set_current_page(1);
    pump();
    EXPECT_FALSE(Form1->Tab2.Finder && Form1->Tab2.Finder->get_visible());
    on_page(GDK_KEY_f, GDK_CONTROL_MASK);
    ASSERT_TRUE(Form1->Tab2.Finder->get_visible());
    EXPECT_FALSE(Form1->Tab1.Finder && Form1->Tab1.Finder->get_visible());
    EXPECT_TRUE(Form1->Tab2.Finder->Text.has_focus());

    Form1->Tab2.Finder->Text.set_text("slovo");
    view2().RaiseFindResult(3);
    EXPECT_EQ(Form1->Tab2.Finder->Matches.get_text(), "3 shody");
    press_key(Form1->Tab2.Finder->Text, GDK_KEY_Return);
    press_key(Form1->Tab2.Finder->Text, GDK_KEY_Return, GDK_SHIFT_MASK);
    Form1->Tab2.Finder->Previous.clicked();
    view2().RaiseFindResult(0);
    EXPECT_EQ(Form1->Tab2.Finder->Matches.get_text(), "Nenalezeno");
    // Escape closes the bar and stops nothing.
    press_key(Form1->Tab2.Finder->Text, GDK_KEY_Escape);
    EXPECT_FALSE(Form1->Tab2.Finder->get_visible());
    EXPECT_EQ(view2().calls,
              (std::vector<std::string>{"Find slovo", "FindNext", "FindPrevious", "FindPrevious", "FindFinish"}));
    EXPECT_TRUE(view1().calls.empty());

    // Opened again, it searches for its text at once.
    on_page(GDK_KEY_f, GDK_CONTROL_MASK);
    EXPECT_EQ(view2().calls.back(), "Find slovo");
}

TEST_F(ShortcutTest, MatchCountsInCzech)
{
    const std::vector<std::pair<unsigned, std::string>> cases = {
        {0, "Nenalezeno"}, {1, "1 shoda"}, {2, "2 shody"}, {4, "4 shody"}, {5, "5 shod"}, {22, "22 shod"}};
    for (const auto& [matches, text] : cases)
        EXPECT_EQ(FindBar::matches_text(matches), text);
}

TEST_F(ShortcutTest, CtrlPPrintsTheActivePage)
{
    Form1->PageControl1.set_current_page(1);
    pump();
    on_page(GDK_KEY_p, GDK_CONTROL_MASK);
    EXPECT_EQ(view2().calls, std::vector<std::string>{"Print"});
    EXPECT_TRUE(view1().calls.empty());
}

TEST_F(ShortcutTest, CtrlQEndsTheProgram)
{
    on_page(GDK_KEY_q, GDK_CONTROL_MASK);
    EXPECT_FALSE(Form1->get_visible());
}

// ---- Permission bar ----

using Kind = WebView::Question::Kind;

TEST_F(ShortcutTest, PermissionAskedOnceForEachKindAndOrigin)
{
    read_site_answers();
    view1().RaisePermissionRequest(Kind::Location, "http://a.cz");
    ASSERT_TRUE(asks_permission(Form1->Tab1.Questions));
    EXPECT_FALSE(asks_permission(Form1->Tab2.Questions));
    EXPECT_EQ(Form1->Tab1.Questions.Text.get_text(), "Stránka http://a.cz chce znát vaši polohu.");
    // A second question of the same waits behind the first and shares its answer.
    view1().RaisePermissionRequest(Kind::Location, "http://a.cz");
    view1().RaisePermissionRequest(Kind::Notifications, "http://a.cz");
    // The other tab's page asks the same meanwhile, on its own bar.
    view2().RaisePermissionRequest(Kind::Location, "http://a.cz");
    EXPECT_TRUE(asks_permission(Form1->Tab2.Questions));
    EXPECT_TRUE(view1().answers.empty());

    click(*Form1->Tab1.Questions.ButtonOf("Povolit"));
    EXPECT_EQ(view1().answers, (std::vector<std::string>{"allow http://a.cz", "allow http://a.cz"}));
    EXPECT_EQ(view2().answers, std::vector<std::string>{"allow http://a.cz"});
    EXPECT_FALSE(asks_permission(Form1->Tab2.Questions));
    view2().answers.clear();
    ASSERT_TRUE(asks_permission(Form1->Tab1.Questions));
    EXPECT_EQ(Form1->Tab1.Questions.Text.get_text(), "Stránka http://a.cz chce zobrazovat oznámení.");
    click(*Form1->Tab1.Questions.ButtonOf("Zakázat"));
    EXPECT_FALSE(asks_permission(Form1->Tab1.Questions));
    EXPECT_EQ(view1().answers.back(), "refuse http://a.cz");

    // The answers last: both tabs get them without a question; another origin is asked.
    view2().RaisePermissionRequest(Kind::Location, "http://a.cz");
    view2().RaisePermissionRequest(Kind::Notifications, "http://a.cz");
    EXPECT_EQ(view2().answers, (std::vector<std::string>{"allow http://a.cz", "refuse http://a.cz"}));
    view2().RaisePermissionRequest(Kind::Location, "http://b.cz");
    EXPECT_TRUE(asks_permission(Form1->Tab2.Questions));
    EXPECT_EQ(view2().answers.size(), 2u);
}

// The page that asked goes before the user answers: its questions are
// refused, the bar goes, and nothing is kept for the origin.
TEST_F(ShortcutTest, PermissionQuestionsGoWithTheirPage)
{
    read_site_answers();
    view1().RaisePermissionRequest(Kind::Location, "http://a.cz");
    view1().RaisePermissionRequest(Kind::Notifications, "http://a.cz");
    view2().RaisePermissionRequest(Kind::Location, "http://b.cz");
    view1().RaisePageGone();
    EXPECT_FALSE(asks_permission(Form1->Tab1.Questions));
    EXPECT_EQ(view1().answers, (std::vector<std::string>{"refuse http://a.cz", "refuse http://a.cz"}));
    // The other tab's page is still there, and still asks.
    EXPECT_TRUE(asks_permission(Form1->Tab2.Questions));
    EXPECT_TRUE(view2().answers.empty());

    view1().RaisePermissionRequest(Kind::Location, "http://a.cz");
    EXPECT_TRUE(asks_permission(Form1->Tab1.Questions));
    EXPECT_EQ(view1().answers.size(), 2u);
}

// ---- The dialogs' controls ----

TEST_F(ShortcutTest, HomePageBoxIsNamedByItsLabel)
{
    EXPECT_EQ(setbox1->Edit1.get_accessible()->get_name(), "Domovská stránka");
}

TEST_F(ShortcutTest, AboutLinkTakesTheFocusAndEnter)
{
    EXPECT_TRUE(about->Label7.get_can_focus());
    EXPECT_EQ(about->Label7.get_accessible()->get_role(), Atk::ROLE_LINK);
    // A link of its own: the About box's would ask the desktop to open its address.
    Gtk::Window window;
    LinkLabel link("www.example.cz");
    window.add(link);
    window.show_all();
    settle(link);
    int clicks = 0;
    link.signal_click().connect([&clicks] { ++clicks; });
    press_key(link, GDK_KEY_Return);
    EXPECT_EQ(window.get_focus(), &link);
    press_key(link, GDK_KEY_a);
    EXPECT_EQ(clicks, 1);
}

}  // namespace
