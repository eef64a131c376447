// The row of questions above each tab's page: each kind asked with its text
// and answers, one at a time in the order of the kinds, each answer going to
// its question, and the questions going with their page. The login offered
// for saving: in its tab only, a newer offer taking the place of one not
// answered.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include "app/windowset.h"
#include "engine/questions.h"
#include "engine/whereami.h"
#include "tests/questionrow.h"
#include "tests/windowfixture.h"
#include "web/web.h"

namespace {

using Kind = WebView::Question::Kind;
using questions::Dialog;

class QuestionRowTest : public WindowTest {
public:
    void SetUp() override
    {
        WindowTest::SetUp();
        show_main();
        read_site_answers();
    }

    // What each question was answered, in turn: "<name> <answer> <text>".
    std::vector<std::string> log;
    std::function<void(int, const std::string&)> logged(const std::string& name)
    {
        return [this, name](int answer, const std::string& text) {
            log.push_back(name + " " + std::to_string(answer) + (text.empty() ? "" : " " + text));
        };
    }
    std::function<void(bool)> logged_yes(const std::string& name)
    {
        return [this, name](bool yes) { log.push_back(name + (yes ? " yes" : " no")); };
    }
    // One question of each kind, asked in the reverse of the order they are shown in.
    void ask_one_of_each(RecordingView& view)
    {
        view.RaiseQuestion(questions::password_offer("a.cz", logged_yes("password")));
        view.RaiseQuestion(questions::permission(Kind::Notifications, "http://a.cz", logged_yes("notifications")));
        view.RaiseQuestion(questions::permission(Kind::Location, "http://a.cz", logged_yes("location")));
        view.RaiseQuestion(questions::held_form("http://a.cz/login", logged_yes("form")));
        view.RaiseQuestion(questions::hung_page([this](int answer) { logged("hung")(answer, {}); }));
        view.RaiseQuestion(questions::page_dialog(Dialog::alert, "Hotovo", "", logged("alert")));
    }
};

struct AskedCase {
    const char* name;
    std::function<WebView::Question(QuestionRowTest&)> question;
    std::string text;
    std::vector<std::string> answers;
    bool entry;
    const char* click;
    std::string answered;
    // How it reads to a screen reader: a warning, a message or a question.
    Gtk::MessageType look;
};

// Each kind, with its texts as the user sees them, the answer a click gives,
// and the keyboard, the page on show having it: where a question has a
// default answer its button (or the text to answer with) takes the
// keyboard; elsewhere it stays in the page.
TEST_F(QuestionRowTest, EachKindIsAskedWithItsTextAndItsAnswersGoBack)
{
    const std::string leave = "Opravdu chcete tuto stránku opustit? Co jste na ní změnili, nemusí být uloženo.";
    const std::vector<AskedCase> cases = {
        {"alert", [](auto& t) { return questions::page_dialog(Dialog::alert, "Hotovo", "", t.logged("alert")); },
         "Hotovo", {"OK"}, false, "OK", "alert 0", Gtk::MESSAGE_INFO},
        {"confirm",
         [](auto& t) { return questions::page_dialog(Dialog::confirm, "Pokračovat?", "", t.logged("confirm")); },
         "Pokračovat?", {"OK", "Zrušit"}, false, "Zrušit", "confirm 1", Gtk::MESSAGE_QUESTION},
        {"prompt",
         [](auto& t) { return questions::page_dialog(Dialog::prompt, "Vaše jméno?", "Jana", t.logged("prompt")); },
         "Vaše jméno?", {"OK", "Zrušit"}, true, "OK", "prompt 0 Petr", Gtk::MESSAGE_QUESTION},
        {"leave", [](auto& t) { return questions::page_dialog(Dialog::leave, "page's own", "", t.logged("leave")); },
         leave, {"Opustit stránku", "Zůstat na stránce"}, false, "Zůstat na stránce", "leave 1",
         Gtk::MESSAGE_QUESTION},
        {"hung", [](auto& t) { return questions::hung_page([&t](int answer) { t.logged("hung")(answer, {}); }); },
         "Stránka neodpovídá. Můžete počkat, až se vzpamatuje, nebo ji ukončit.", {"Čekat", "Ukončit stránku"}, false,
         "Ukončit stránku", "hung 1", Gtk::MESSAGE_WARNING},
        {"form", [](auto& t) { return questions::held_form("http://a.cz/login", t.logged_yes("form")); },
         whereami::password_question("http://a.cz/login"), {"Neodesílat", "Odeslat"}, false, "Odeslat", "form yes",
         Gtk::MESSAGE_WARNING},
        {"location",
         [](auto& t) { return questions::permission(Kind::Location, "http://a.cz", t.logged_yes("location")); },
         "Stránka http://a.cz chce znát vaši polohu.", {"Povolit", "Zakázat"}, false, "Zakázat", "location no",
         Gtk::MESSAGE_QUESTION},
        {"password", [](auto& t) { return questions::password_offer("a.cz", t.logged_yes("password")); },
         "Uložit heslo pro a.cz?", {"Uložit", "Nikdy pro tento web"}, false, "Uložit", "password yes",
         Gtk::MESSAGE_QUESTION},
    };
    for (const AskedCase& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        view1().widget().grab_focus();
        const WebView::Question question = c.question(*this);
        view1().RaiseQuestion(question);
        pump();
        QuestionRow& row = Form1->Tab1.Questions;
        ASSERT_TRUE(row.get_visible());
        EXPECT_FALSE(Form1->Tab2.Questions.get_visible());
        EXPECT_EQ(row.Text.get_text(), c.text);
        EXPECT_EQ(std::string(row.get_accessible()->get_name()), c.text);
        EXPECT_EQ(row.get_message_type(), c.look);
        EXPECT_EQ(button_labels(row), c.answers);
        EXPECT_EQ(row.Entry.get_visible(), c.entry);
        if (question.default_answer == WebView::no_answer)
            EXPECT_TRUE(view1().widget().is_focus());
        else if (c.entry)
            EXPECT_TRUE(row.Entry.is_focus());
        else
            EXPECT_TRUE(row.Buttons().at(question.default_answer)->is_focus());
        if (c.entry) {
            EXPECT_EQ(row.Entry.get_text(), "Jana");
            row.Entry.set_text("Petr");
        }
        EXPECT_TRUE(log.empty());
        click(*row.ButtonOf(c.click));
        EXPECT_FALSE(row.get_visible());
        EXPECT_EQ(log, std::vector<std::string>{c.answered});
    }
}

// The keyboard stays where the user is: a page's question takes it from the
// page on show only, never from the address box, and a tab out of sight
// takes it from no one. The leave-page question's Enter stays on the page.
TEST_F(QuestionRowTest, AQuestionTakesTheKeyboardOnlyFromItsPageOnShow)
{
    Form1->adr.grab_focus();
    view1().RaiseQuestion(questions::page_dialog(Dialog::prompt, "Vaše jméno?", "Jana", logged("prompt")));
    pump();
    ASSERT_TRUE(Form1->Tab1.Questions.get_visible());
    EXPECT_TRUE(Form1->adr.is_focus());
    click(*Form1->Tab1.Questions.ButtonOf("Zrušit"));

    view1().widget().grab_focus();
    view2().RaiseQuestion(questions::held_form("http://a.cz/login", logged_yes("form")));
    pump();
    EXPECT_TRUE(view1().widget().is_focus());
    EXPECT_FALSE(Form1->Tab2.Questions.ButtonOf("Neodesílat")->is_focus());

    view1().RaiseQuestion(questions::page_dialog(Dialog::leave, "", "", logged("leave")));
    pump();
    Gtk::Button* stay = Form1->Tab1.Questions.ButtonOf("Zůstat na stránce");
    ASSERT_TRUE(stay && stay->is_focus());
    // The button answers as the key's press has shown it pressed.
    press_key(*stay, GDK_KEY_Return);
    EXPECT_TRUE(pump_until([&] { return log.size() == 2; }));
    EXPECT_EQ(log, (std::vector<std::string>{"prompt 1 Jana", "leave 1"}));
}

// Whatever the order they come in, the page's own dialog shows first (the
// page waits on it), then that the page does not answer, the held form, what
// the page asks for and last the login to save; of one kind, the first asked
// first.
TEST_F(QuestionRowTest, OneAtATimeInTheOrderOfTheirKinds)
{
    ask_one_of_each(view1());
    view1().RaiseQuestion(questions::page_dialog(Dialog::confirm, "Ještě?", "", logged("confirm")));
    std::vector<std::string> shown;
    while (Form1->Tab1.Questions.Shown()) {
        ASSERT_TRUE(Form1->Tab1.Questions.get_visible());
        shown.push_back(Form1->Tab1.Questions.Text.get_text());
        click(*Form1->Tab1.Questions.Buttons().front());
    }
    EXPECT_FALSE(Form1->Tab1.Questions.get_visible());
    EXPECT_EQ(shown, (std::vector<std::string>{"Hotovo", "Ještě?",
                                               "Stránka neodpovídá. Můžete počkat, až se vzpamatuje, nebo ji ukončit.",
                                               whereami::password_question("http://a.cz/login"),
                                               "Stránka http://a.cz chce znát vaši polohu.",
                                               "Stránka http://a.cz chce zobrazovat oznámení.",
                                               "Uložit heslo pro a.cz?"}));
    EXPECT_EQ(log, (std::vector<std::string>{"alert 0", "confirm 0", "hung 0", "form no", "location yes",
                                             "notifications yes", "password yes"}));
}

// The page goes: its questions go unanswered (a permission, a held form
// refused), but the login offered for saving stays; the other tab's stay.
// A question the view takes back goes without an answer.
TEST_F(QuestionRowTest, QuestionsGoWithTheirPageButTheLoginOffer)
{
    ask_one_of_each(view1());
    ask_one_of_each(view2());
    view1().RaisePageGone();
    EXPECT_EQ(log, (std::vector<std::string>{"notifications no", "location no", "form no", "hung -1", "alert -1"}));
    ASSERT_TRUE(offers_password(Form1->Tab1.Questions));
    EXPECT_EQ(Form1->Tab2.Questions.Text.get_text(), "Hotovo");

    Form1->PageControl1.set_current_page(1);
    pump();
    log.clear();
    const unsigned confirm = view2().RaiseQuestion(questions::page_dialog(Dialog::confirm, "Ještě?", "", logged("confirm")));
    click(*Form1->Tab2.Questions.ButtonOf("OK"));
    EXPECT_EQ(Form1->Tab2.Questions.Text.get_text(), "Ještě?");
    view2().RaiseQuestionTakenBack(confirm);
    EXPECT_EQ(Form1->Tab2.Questions.Text.get_text(), "Stránka neodpovídá. Můžete počkat, až se vzpamatuje, nebo ji ukončit.");
    EXPECT_EQ(log, std::vector<std::string>{"alert 0"});
}

TEST_F(QuestionRowTest, OfferedInItsTabAndAnsweredOnce)
{
    EXPECT_FALSE(offers_password(Form1->Tab1.Questions));
    view1().RaisePasswordOffer("a.cz");
    EXPECT_FALSE(offers_password(Form1->Tab2.Questions));
    ASSERT_TRUE(offers_password(Form1->Tab1.Questions));
    EXPECT_EQ(Form1->Tab1.Questions.Text.get_text(), "Uložit heslo pro a.cz?");
    EXPECT_EQ(button_labels(Form1->Tab1.Questions), (std::vector<std::string>{"Uložit", "Nikdy pro tento web"}));
    // The permission bar of the tab is not the one that asks.
    EXPECT_FALSE(asks_permission(Form1->Tab1.Questions));

    // A newer login of the page is offered instead; the older one is never answered.
    view1().RaisePasswordOffer("b.cz");
    EXPECT_EQ(Form1->Tab1.Questions.Text.get_text(), "Uložit heslo pro b.cz?");
    click(*Form1->Tab1.Questions.ButtonOf("Uložit"));
    EXPECT_FALSE(offers_password(Form1->Tab1.Questions));
    EXPECT_EQ(view1().answers, std::vector<std::string>{"save b.cz"});

    view1().RaisePasswordOffer("c.cz");
    click(*Form1->Tab1.Questions.ButtonOf("Nikdy pro tento web"));
    EXPECT_EQ(view1().answers, (std::vector<std::string>{"save b.cz", "never c.cz"}));

    // The other tab's page is offered on that tab's bar.
    view2().RaisePasswordOffer("d.cz");
    EXPECT_TRUE(offers_password(Form1->Tab2.Questions));
    EXPECT_FALSE(offers_password(Form1->Tab1.Questions));
    EXPECT_TRUE(view2().answers.empty());
}

}  // namespace
