// Each tab's bottom panel shows where its own view's page is: the real
// address (the link under the pointer over it while there is one) and the
// security sign, whatever the address box and the captions say.
#include <string>

#include "app/windowset.h"
#include "tests/windowfixture.h"
#include "web/web.h"

namespace {

class WhereAmILineTest : public WindowTest {};

std::string line_name(WhereAmILine& line)
{
    return line.Line.get_accessible()->get_name();
}

TEST_F(WhereAmILineTest, EachTabShowsItsOwnViewsAddressAndLinks)
{
    show_main();
    Form1->adr.set_text("typed");
    const std::string moved = "https://login.bank.cz.example.net/přihlásit?a=<b>";
    view1().signal_location_change().emit(moved);
    view2().signal_location_change().emit("http://127.0.0.1:8080/");
    pump();

    EXPECT_EQ(line_name(Form1->Tab1.Where), moved);
    EXPECT_EQ(Form1->Tab1.Where.Line.get_tooltip_text(), moved);
    EXPECT_EQ(Form1->Tab1.Where.Host.get_text() + Form1->Tab1.Where.Rest.get_text(), moved);
    EXPECT_EQ(line_name(Form1->Tab2.Where), "http://127.0.0.1:8080/");
    EXPECT_EQ(Form1->adr.get_text(), "typed");
    EXPECT_EQ(Form1->TabSheet1.Caption(), "TabSheet1");

    // A link under the pointer stands in the line until the pointer leaves it.
    view1().signal_link_hover().emit("http://example.com/dál");
    pump();
    EXPECT_EQ(line_name(Form1->Tab1.Where), "http://example.com/dál");
    Form1->Tab1.Where.CopyAddress();
    EXPECT_EQ(Gtk::Clipboard::get()->wait_for_text(), "http://example.com/dál");
    view1().signal_link_hover().emit("");
    pump();
    EXPECT_EQ(line_name(Form1->Tab1.Where), moved);
    EXPECT_EQ(line_name(Form1->Tab2.Where), "http://127.0.0.1:8080/");
}

// The line reads the letters the address holds as codes, in its tooltip
// and to a screen reader too; copying it takes the address itself.
TEST_F(WhereAmILineTest, CzechLettersReadAndTheRealAddressCopied)
{
    show_main();
    const std::string real = "https://xn--luouk-uva4it5a4g.cz/wiki/Hlavn%C3%AD_strana?q=k%C5%AF%C5%88%20a%2Fb";
    const std::string shown = "https://žluťoučký.cz/wiki/Hlavní_strana?q=kůň%20a%2Fb";
    view1().signal_location_change().emit(real);
    pump();
    EXPECT_EQ(Form1->Tab1.Where.Host.get_text() + Form1->Tab1.Where.Rest.get_text(), shown);
    EXPECT_EQ(Form1->Tab1.Where.Line.get_tooltip_text(), shown);
    EXPECT_EQ(line_name(Form1->Tab1.Where), shown);
    EXPECT_EQ(Form1->Tab1.Where.Host.get_text(), "https://žluťoučký.cz");
    Form1->Tab1.Where.CopyAddress();
    EXPECT_EQ(Gtk::Clipboard::get()->wait_for_text(), real);
}

TEST_F(WhereAmILineTest, TheSignIsNamedAndExplainedAsItsView)
{
    show_main();
    const whereami::Security secure =
        whereami::security_of("https://example.com/", ownpages::Certificate{"CN=Banka", "CN=CA", {}, {}}, false);
    view1().signal_security_change().emit(secure);
    view2().signal_security_change().emit(whereami::security_of("http://example.com/", std::nullopt, false));
    pump();
    EXPECT_TRUE(Form1->Tab1.Where.Sign.get_visible());
    EXPECT_EQ(std::string(Form1->Tab1.Where.Sign.get_accessible()->get_name()), "Zabezpečeno");
    EXPECT_EQ(Form1->Tab1.Where.SignText.get_text(), secure.explanation);
    EXPECT_EQ(Form1->Tab2.Where.Sign.get_label(), "Nezabezpečeno");

    view1().signal_security_change().emit(whereami::security_of("about:blank", std::nullopt, false));
    pump();
    EXPECT_FALSE(Form1->Tab1.Where.Sign.get_visible());
}

}  // namespace
