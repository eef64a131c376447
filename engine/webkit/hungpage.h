#pragma once
// A page that holds its tab. A page whose script never returns (an endless
// loop, or one dialog after another) cannot be asked to leave: the engine
// hands a navigation to the page's own web process, which never gets to it.
// Every command is kept until a new page commits; when the page proves held
// meanwhile, its web process is ended and the command carried out on a new
// one. A page that holds its tab otherwise is the tab's question, to wait or
// to end the page.
#include <webkit2/webkit2.h>

#include <gtkmm.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace webkit {

class TabView;

class HungWatch {
public:
    explicit HungWatch(TabView& tab);
    ~HungWatch();
    HungWatch(const HungWatch&) = delete;
    HungWatch& operator=(const HungWatch&) = delete;

    void attach(WebKitWebView* view);
    void detach(WebKitWebView* view);

    // Nothing more is asked of the page: the tab closes.
    void stop();

    // Carries out a command of the user's on the page on show.
    void command(std::function<void()> run);
    // A page has come of the command, or there is nothing left to carry out.
    void forget_command() { pending_ = nullptr; }
    // Whether a command was given lately and no page has come of it yet.
    bool leaving() const;
    // The page went on holding the tab after a command: it is ended and the
    // command carried out once the engine has returned from the event that
    // showed it.
    void replay_later();

    // Whether the page's web process is known not to answer, by the engine
    // or by the program's own question.
    bool held() const;
    // Asks the page whether it answers at all.
    void ask_page();
    // Ends the page and says so in its place, for Stop and "Ukončit stránku".
    void end_hung_page();
    // Whether the web process that ended was ended by the program, which
    // says why itself.
    bool ended_by_program() { return std::exchange(ending_, false); }

    // Another page is on show: what was known of the last one goes.
    void reset();
    void hide_bar();

private:
    static constexpr int ask_again_seconds = 10;
    // As long as the engine waits before it takes a page for held.
    static constexpr int patience_seconds = 3;
    // How long after the user's last click or key the page is asked once more.
    static constexpr int follow_up_ms = 500;

    void end_page();
    void page_answers();
    void page_does_not_answer();
    static void on_responsiveness(WebKitWebView* view, GParamSpec*, HungWatch* self);
    static gboolean on_input(GtkWidget*, GdkEvent*, HungWatch* self);
    void ask_after_input();
    void forget_questions();
    void answered(unsigned question);
    static void on_answer(GObject* view, GAsyncResult* result, gpointer data);
    void show_bar();
    void answered_bar(unsigned asked, int answer);

    TabView& tab_;
    // The last command, until a page commits; carried out again on a new web
    // process when the page turns out to hold the tab.
    std::function<void()> pending_;
    gint64 pending_since_ = 0;
    sigc::connection replay_;
    // Set while the program itself ends the web process.
    bool ending_ = false;
    // The questions asked so far, and the one on the row (0: none).
    unsigned asked_ = 0;
    unsigned question_ = 0;
    sigc::connection ask_again_;
    // The program's own questions to the page not answered yet, each with
    // its patience, by number (the page answers them in order); whether one
    // went unanswered.
    std::map<unsigned, sigc::connection> questions_;
    unsigned last_question_ = 0;
    GCancellable* cancel_questions_ = g_cancellable_new();
    bool stalled_ = false;
    // The questions after the user's click or key.
    sigc::connection ask_now_, ask_later_;
};

}  // namespace webkit
