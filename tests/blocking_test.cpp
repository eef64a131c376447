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

}  // namespace
