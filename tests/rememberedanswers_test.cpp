// Answers remembered for sites: the row offers Zapamatovat only for the
// questions whose answer may be kept; a ticked answer answers the site's
// later questions, in this run and the next, without showing them, and
// a question asked before the remembered answers are read waits for them
// unseen; Oprávnění webů lists them and forgets one or all.
#include <gtest/gtest.h>

#include "app/windowset.h"
#include "engine/questions.h"
#include "tests/questionrow.h"
#include "tests/testfiles.h"
#include "tests/windowfixture.h"
#include "web/web.h"

namespace {

using Kind = WebView::Question::Kind;
using questions::Dialog;

class RememberedAnswersTest : public WindowTest {
public:
    void SetUp() override
    {
        WindowTest::SetUp();
        show_main();
        count_showings();
    }

    // Each time a tab's row comes on show.
    int showings = 0;
    void count_showings()
    {
        showings = 0;
        for (Tab* tab : {&Form1->Tab1, &Form1->Tab2})
            tab->Questions.signal_show().connect([this] { ++showings; });
    }
    void restart_program()
    {
        restart();
        show_main();
        count_showings();
    }

    // Answers the question on show in the tab, Zapamatovat ticked or not.
    void answer(Tab& tab, const char* button, bool remember)
    {
        ASSERT_TRUE(tab.Questions.Remember.get_visible());
        if (remember)
            click(tab.Questions.Remember);
        ASSERT_EQ(tab.Questions.Remember.get_active(), remember);
        click(*tab.Questions.ButtonOf(button));
    }

    // The dialog's list of answers, a row a line: "site | asked | answer".
    std::vector<std::string> listed()
    {
        std::vector<std::string> rows;
        for (const Gtk::TreeModel::Row& row : Form1->PermissionsDialog->Answers.get_model()->children()) {
            Glib::ustring site, what, given;
            row.get_value(0, site);
            row.get_value(1, what);
            row.get_value(2, given);
            rows.push_back(site + " | " + what + " | " + given);
        }
        return rows;
    }
};

// Zapamatovat beside the answers of a site's location and notifications
// questions, unticked on each, reachable by keyboard and named by its
// label; never beside the others.
TEST_F(RememberedAnswersTest, TheCheckBoxIsOfferedOnlyWhereAnAnswerMayBeRemembered)
{
    read_site_answers();
    const std::vector<std::pair<WebView::Question, bool>> cases = {
        {questions::page_dialog(Dialog::confirm, "Ještě?", "", [](int, const std::string&) {}), false},
        {questions::hung_page([](int) {}), false},
        {questions::held_form("http://a.cz/login", [](bool) {}), false},
        {questions::permission(Kind::Location, "http://a.cz", [](bool) {}), true},
        {questions::permission(Kind::Notifications, "http://b.cz", [](bool) {}), true},
        {questions::password_offer("a.cz", [](bool) {}), false},
    };
    QuestionRow& row = Form1->Tab1.Questions;
    for (const auto& [question, offered] : cases) {
        SCOPED_TRACE(question.text);
        view1().RaiseQuestion(question);
        pump();
        ASSERT_TRUE(row.get_visible());
        EXPECT_EQ(row.Remember.get_visible(), offered);
        if (offered) {
            EXPECT_FALSE(row.Remember.get_active());
            EXPECT_TRUE(row.Remember.get_can_focus());
            EXPECT_EQ(std::string(row.Remember.get_accessible()->get_name()), "Zapamatovat");
            row.Remember.set_active(true);
        }
        click(*row.Buttons().back());
        EXPECT_FALSE(row.get_visible());
    }
}

// Ticked, the answer is the site's for that kind in both tabs and after a
// restart, where a question asked before the file is read waits for it
// unseen; unticked, it lasts for the run only.
TEST_F(RememberedAnswersTest, ATickedAnswerAnswersTheSitesLaterQuestionsWithoutShowing)
{
    read_site_answers();
    view1().RaisePermissionRequest(Kind::Location, "http://a.cz");
    view1().RaisePermissionRequest(Kind::Notifications, "http://a.cz");
    answer(Form1->Tab1, "Zakázat", true);
    answer(Form1->Tab1, "Povolit", false);
    view2().RaisePermissionRequest(Kind::Location, "http://a.cz");
    view2().RaisePermissionRequest(Kind::Notifications, "http://a.cz");
    EXPECT_EQ(view2().answers, (std::vector<std::string>{"refuse http://a.cz", "allow http://a.cz"}));

    restart_program();
    view1().RaisePermissionRequest(Kind::Location, "http://a.cz");
    view1().RaisePermissionRequest(Kind::Location, "http://other.cz");
    // The answers are read on the file's thread and come from the main loop.
    ASSERT_FALSE(folder().site_answers().known());
    EXPECT_FALSE(Form1->Tab1.Questions.get_visible()) << "asked before the remembered answers were known";
    EXPECT_TRUE(view1().answers.empty());
    ASSERT_TRUE(pump_until([&] { return !view1().answers.empty(); }));
    EXPECT_EQ(view1().answers, std::vector<std::string>{"refuse http://a.cz"});
    // Another site is asked, once the answers are known.
    ASSERT_TRUE(asks_permission(Form1->Tab1.Questions));
    EXPECT_EQ(Form1->Tab1.Questions.Text.get_text(), "Stránka http://other.cz chce znát vaši polohu.");
    EXPECT_EQ(showings, 1);
    click(*Form1->Tab1.Questions.ButtonOf("Zakázat"));
    // The answer not ticked was for the run that gave it.
    view1().RaisePermissionRequest(Kind::Notifications, "http://a.cz");
    EXPECT_TRUE(asks_permission(Form1->Tab1.Questions));
}

// Nothing is read at start: the file is read once the home page has
// loaded; one found damaged is moved aside and the bottom panel says so,
// and the site is asked again.
TEST_F(RememberedAnswersTest, ReadOnceTheHomePageHasLoadedAndADamagedFileIsTold)
{
    read_site_answers();
    view1().RaisePermissionRequest(Kind::Location, "http://a.cz");
    answer(Form1->Tab1, "Povolit", true);
    restart_program();
    const std::string file = folder().dir() + "/permissions.sqlite";
    write_file(file, binary_junk());
    pump();
    EXPECT_FALSE(folder().site_answers().known());
    view1().RaiseProgressChange(-1, 100);
    ASSERT_TRUE(pump_until([&] { return folder().site_answers().known(); }));
    EXPECT_EQ(Form1->Tab1.StatusText.get_text(),
              "Soubor se zapamatovanými oprávněními webů byl poškozený nebo nešel zapisovat, a proto byl "
              "odložen jako "
              "„permissions.sqlite.poškozený-1“. Weby se vás zeptají znovu.");
    EXPECT_EQ(read_file(file + ".poškozený-1"), binary_junk());
    view1().RaisePermissionRequest(Kind::Location, "http://a.cz");
    EXPECT_TRUE(asks_permission(Form1->Tab1.Questions));
}

// The dialog lists each remembered answer by site as the program shows
// addresses, what was asked and the answer; Zapomenout forgets the one
// selected, and the site is asked again; Zapomenout vše forgets the rest.
TEST_F(RememberedAnswersTest, TheDialogListsAndForgets)
{
    read_site_answers();
    view1().RaisePermissionRequest(Kind::Location, "https://xn--luouk-uva4it5a4g.cz");
    answer(Form1->Tab1, "Povolit", true);
    view1().RaisePermissionRequest(Kind::Notifications, "http://b.cz:8080");
    answer(Form1->Tab1, "Zakázat", true);
    view1().RaisePermissionRequest(Kind::Location, "http://c.cz");
    answer(Form1->Tab1, "Zakázat", true);

    Form1->OpravneniWebuClick();
    SitePermissionsDialog& dialog = *Form1->PermissionsDialog;
    ASSERT_TRUE(pump_until([&] { return dialog.get_mapped(); }));
    EXPECT_EQ(dialog.get_title(), "Oprávnění webů");
    // Each list reached by Tab and named for a screen reader.
    using Named = std::pair<Gtk::TreeView*, const char*>;
    for (const auto& [list, name] : {Named{&dialog.Answers, "Zapamatované odpovědi webům"},
                                     Named{&dialog.Logins, "Uložená hesla"},
                                     Named{&dialog.Never, "Weby, pro které se hesla neukládají"}}) {
        EXPECT_TRUE(list->get_can_focus());
        EXPECT_EQ(std::string(list->get_accessible()->get_name()), name);
    }
    EXPECT_EQ(listed(), (std::vector<std::string>{"http://b.cz:8080 | Oznámení | Zakázáno",
                                                  "http://c.cz | Poloha | Zakázáno",
                                                  "https://žluťoučký.cz | Poloha | Povoleno"}));
    EXPECT_FALSE(dialog.Forget.get_sensitive());
    dialog.Answers.get_selection()->select(Gtk::TreeModel::Path("1"));
    ASSERT_TRUE(dialog.Forget.get_sensitive());
    click(dialog.Forget);
    EXPECT_EQ(listed(), (std::vector<std::string>{"http://b.cz:8080 | Oznámení | Zakázáno",
                                                  "https://žluťoučký.cz | Poloha | Povoleno"}));
    const std::size_t answered = view1().answers.size();
    view1().RaisePermissionRequest(Kind::Location, "http://c.cz");
    EXPECT_TRUE(asks_permission(Form1->Tab1.Questions));
    EXPECT_EQ(view1().answers.size(), answered);
    click(*Form1->Tab1.Questions.ButtonOf("Zakázat"));

    click(dialog.ForgetAll);
    EXPECT_TRUE(listed().empty());
    EXPECT_FALSE(dialog.ForgetAll.get_sensitive());
    restart_program();
    read_site_answers();
    view1().RaisePermissionRequest(Kind::Location, "https://xn--luouk-uva4it5a4g.cz");
    EXPECT_TRUE(asks_permission(Form1->Tab1.Questions));
    EXPECT_TRUE(view1().answers.empty());
}

}  // namespace
