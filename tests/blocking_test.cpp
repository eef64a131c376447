// The menu's blocking of ads and trackers, with recording views: the switch
// reaches both tabs' views, the exemption only the active tab's.
#include <algorithm>
#include <string>
#include <vector>

#include "app/windowset.h"
#include "tests/windowfixture.h"
#include "web/web.h"

namespace {

class BlockingTest : public WindowTest {
public:
    void SetUp() override
    {
        WindowTest::SetUp();
        show_main();
    }
    // What the view was asked about blocking, in order.
    static std::vector<std::string> blocking_calls(const RecordingView& view)
    {
        std::vector<std::string> calls;
        std::copy_if(view.calls.begin(), view.calls.end(), std::back_inserter(calls), [](const std::string& call) {
            return call.rfind("SetContentBlocking", 0) == 0 || call == "ExemptSite";
        });
        return calls;
    }
};

TEST_F(BlockingTest, TheSwitchIsForBothTabsAndTheExemptionForTheActiveTab)
{
    EXPECT_TRUE(Form1->Blokovat1.get_active()) << "blocking is on from the start";
    EXPECT_TRUE(blocking_calls(view1()).empty());
    Form1->Blokovat1.activate();
    EXPECT_FALSE(Form1->Blokovat1.get_active());
    Form1->Blokovat1.activate();
    const std::vector<std::string> switched = {"SetContentBlocking(off)", "SetContentBlocking(on)"};
    EXPECT_EQ(blocking_calls(view1()), switched);
    EXPECT_EQ(blocking_calls(view2()), switched);

    Form1->PageControl1.set_current_page(1);
    Form1->Neblokovat1.activate();
    EXPECT_EQ(blocking_calls(view1()), switched);
    EXPECT_EQ(blocking_calls(view2()).back(), "ExemptSite");
}

// The count beside the address line: each tab's own, its hosts in the
// tooltip in the order first blocked, gone with a page that blocked nothing.
TEST_F(BlockingTest, EachTabCountsTheBlockedRequestsOfItsPage)
{
    EXPECT_FALSE(Form1->Blocked1.get_visible());
    view1().RaiseBlockedChange({"localhost", "ads.example.cz", "localhost"});
    EXPECT_TRUE(Form1->Blocked1.get_visible());
    EXPECT_EQ(Form1->Blocked1.get_text(), "Blokováno: 3");
    EXPECT_EQ(Form1->Blocked1.get_tooltip_text(), "Zablokované požadavky:\nlocalhost (2×)\nads.example.cz");
    EXPECT_FALSE(Form1->Blocked2.get_visible());
    view2().RaiseBlockedChange({"t.cz"});
    EXPECT_EQ(Form1->Blocked2.get_text(), "Blokováno: 1");
    EXPECT_EQ(Form1->Blocked1.get_text(), "Blokováno: 3");
    view1().RaiseBlockedChange({});
    EXPECT_FALSE(Form1->Blocked1.get_visible());
    EXPECT_TRUE(Form1->Blocked2.get_visible());
}

}  // namespace
