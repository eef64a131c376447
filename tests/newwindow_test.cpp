// What the main window answers when a page asks for a new window, when such
// a window closes, and where typed words are searched.

#include "settingsfile/settingkeys.h"
#include "app/windowset.h"
#include "tests/windowfixture.h"
#include "web/web.h"

namespace {

class TabRequestTest : public WindowTest {
protected:
    // The main window on screen with the tab active and text typed but not
    // sent in the address box.
    void show_with_active_tab(int tab)
    {
        show_main();
        Form1->PageControl1.set_current_page(tab);
        pump();
        Form1->adr.set_text("typed");
    }
};

struct NewWindowCase {
    const char* name;
    int asking;        // the view whose page asks: 0 the first tab's, 1 the second's
    int active;        // the active tab before
    bool foreground;   // to the front, or behind the page
    int active_after;  // the active tab afterwards
};

class NewWindowTest : public TabRequestTest, public testing::WithParamInterface<NewWindowCase> {};

TEST_P(NewWindowTest, GoesToTheOtherTab)
{
    const NewWindowCase& c = GetParam();
    Form1->TabSheet1.SetCaption("http://127.0.0.1/first");
    Form1->TabSheet2.SetCaption("http://127.0.0.1/second");
    show_with_active_tab(c.active);
    RecordingView& asking = c.asking == 0 ? view1() : view2();
    RecordingView& other = c.asking == 0 ? view2() : view1();

    WebView* answer = asking.RaiseNewWindow(c.foreground);
    pump();

    EXPECT_EQ(answer, &other);
    EXPECT_EQ(Form1->PageControl1.get_current_page(), c.active_after);
    // The captions follow only what is typed; a switch shows the new tab's.
    EXPECT_EQ(Form1->TabSheet1.Caption(), "http://127.0.0.1/first");
    EXPECT_EQ(Form1->TabSheet2.Caption(), "http://127.0.0.1/second");
    const bool switched = c.active_after != c.active;
    EXPECT_EQ(Form1->adr.get_text(), !switched ? "typed" : c.active_after == 0 ? "http://127.0.0.1/first"
                                                                               : "http://127.0.0.1/second");
    // The toolbar shows the active tab's back picture.
    EXPECT_EQ(Form1->Panel2.get_visible(), c.active_after == 0);
    EXPECT_EQ(Form1->Panel9.get_visible(), c.active_after == 1);
    // Opening the page is the answered view's own business.
    EXPECT_TRUE(view1().calls.empty());
    EXPECT_TRUE(view2().calls.empty());
    EXPECT_TRUE(reports.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, NewWindowTest,
    testing::Values(NewWindowCase{"FirstTabsPageOpensWindow", 0, 0, true, 1},
                    NewWindowCase{"SecondTabsPageOpensWindow", 1, 1, true, 0},
                    NewWindowCase{"WindowFromTheTabBehind", 1, 0, true, 0},
                    NewWindowCase{"FirstTabsLinkBehind", 0, 0, false, 0},
                    NewWindowCase{"SecondTabsLinkBehind", 1, 1, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct ClosingCase {
    const char* name;
    int closing;  // the view whose window closed
    int active;
    int active_after;
};

class WindowClosingTest : public TabRequestTest, public testing::WithParamInterface<ClosingCase> {};

TEST_P(WindowClosingTest, ReturnsToTheOpenersTabOnlyFromTheClosingOne)
{
    const ClosingCase& c = GetParam();
    show_with_active_tab(c.active);
    (c.closing == 0 ? view1() : view2()).RaiseWindowClosing();
    pump();
    EXPECT_EQ(Form1->PageControl1.get_current_page(), c.active_after);
    EXPECT_EQ(Form1->adr.get_text(), c.active_after == c.active ? "typed"
                                     : c.active_after == 0  ? "TabSheet1"
                                                            : "Záložka 2");
    EXPECT_TRUE(reports.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Closing, WindowClosingTest,
    testing::Values(ClosingCase{"ShownInSecondTab", 1, 1, 0}, ClosingCase{"ShownInFirstTab", 0, 0, 1},
                    ClosingCase{"InTheTabBehind", 1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct SearchCase {
    const char* name;
    const char* settings;  // null: no settings file
    const char* expected;
};

class SearchAddressTest : public WindowTest, public testing::WithParamInterface<SearchCase> {};

TEST_P(SearchAddressTest, ReadFromTheSettingsFileForEitherView)
{
    const SearchCase& c = GetParam();
    if (c.settings)
        write_settings(c.settings);
    EXPECT_EQ(view1().RaiseSearchAddress(), c.expected);
    EXPECT_EQ(view2().RaiseSearchAddress(), c.expected);
    EXPECT_TRUE(reports.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SearchAddressTest,
    testing::Values(SearchCase{"NoFile", nullptr, settingkeys::search_default},
                    SearchCase{"OtherKeysOnly", "[Setting]\nhome_adress=blank\n", settingkeys::search_default},
                    SearchCase{"Stored", "[Setting]\nsearch_adress=http://127.0.0.1/s?q=%s\n", "http://127.0.0.1/s?q=%s"},
                    SearchCase{"PrivateProfileRules", "[setting]\r\nSEARCH_ADRESS = \"http://127.0.0.1/?q=\"\r\n",
                               "http://127.0.0.1/?q="},
                    SearchCase{"EmptySearchesNothing", "[Setting]\nsearch_adress=\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
