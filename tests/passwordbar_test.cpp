// The bar that offers to save a login a tab's page sent: in that tab only,
// answered once, a newer offer taking the place of one not answered.
#include <gtest/gtest.h>

#include "app/windowset.h"
#include "tests/windowfixture.h"
#include "web/web.h"

namespace {

class PasswordBarTest : public WindowTest {
public:
    void SetUp() override
    {
        WindowTest::SetUp();
        show_main();
    }
};

TEST_F(PasswordBarTest, OfferedInItsTabAndAnsweredOnce)
{
    EXPECT_FALSE(Form1->PasswordBar1.get_visible());
    view1().RaisePasswordOffer("a.cz");
    EXPECT_FALSE(Form1->PasswordBar2.get_visible());
    ASSERT_TRUE(Form1->PasswordBar1.get_visible());
    EXPECT_EQ(Form1->PasswordBar1.Question.get_text(), "Uložit heslo pro a.cz?");
    EXPECT_EQ(Form1->PasswordBar1.Allow.get_label(), "Uložit");
    EXPECT_EQ(Form1->PasswordBar1.Refuse.get_label(), "Nikdy pro tento web");
    // The permission bar of the tab is not the one that asks.
    EXPECT_FALSE(Form1->PermissionBar1.get_visible());

    // A newer login of the page is offered instead; the older one is never answered.
    view1().RaisePasswordOffer("b.cz");
    EXPECT_EQ(Form1->PasswordBar1.Question.get_text(), "Uložit heslo pro b.cz?");
    click(Form1->PasswordBar1.Allow);
    EXPECT_FALSE(Form1->PasswordBar1.get_visible());
    EXPECT_EQ(view1().answers, std::vector<std::string>{"save b.cz"});

    view1().RaisePasswordOffer("c.cz");
    click(Form1->PasswordBar1.Refuse);
    EXPECT_EQ(view1().answers, (std::vector<std::string>{"save b.cz", "never c.cz"}));

    // The other tab's page is offered on that tab's bar.
    view2().RaisePasswordOffer("d.cz");
    EXPECT_TRUE(Form1->PasswordBar2.get_visible());
    EXPECT_FALSE(Form1->PasswordBar1.get_visible());
    EXPECT_TRUE(view2().answers.empty());
}

}  // namespace
