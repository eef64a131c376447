#include "engine/webkit/hungpage.h"

#include <utility>

#include "engine/ownpages.h"
#include "engine/questions.h"
#include "engine/webkit/scriptdialogs.h"
#include "engine/webkit/tabview.h"

namespace webkit {

HungWatch::HungWatch(TabView& tab) : tab_(tab) {}

HungWatch::~HungWatch()
{
    stop();
    g_object_unref(cancel_questions_);
}

void HungWatch::attach(WebKitWebView* view)
{
    g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(&HungWatch::on_responsiveness), this);
    for (const char* input : {"button-press-event", "button-release-event", "key-press-event", "key-release-event"})
        g_signal_connect(view, input, G_CALLBACK(&HungWatch::on_input), this);
}

void HungWatch::detach(WebKitWebView* view)
{
    g_signal_handlers_disconnect_by_data(view, this);
}

void HungWatch::stop()
{
    replay_.disconnect();
    ask_again_.disconnect();
    ask_now_.disconnect();
    ask_later_.disconnect();
    forget_questions();
    g_cancellable_cancel(cancel_questions_);
}

void HungWatch::command(std::function<void()> run)
{
    // A dialog waiting for an answer holds the page's script: it is
    // dismissed, as in any browser that navigates away from it.
    tab_.dialogs().answer(false);
    pending_ = run;
    pending_since_ = g_get_monotonic_time();
    if (held())
        end_page();
    run();
}

// A command the engine carried out without a new page (a move within the
// page) is forgotten after a while, so that a dialog the page shows much
// later is not taken for the page holding the tab.
bool HungWatch::leaving() const
{
    constexpr gint64 patience = 10 * G_USEC_PER_SEC;
    return pending_ && g_get_monotonic_time() - pending_since_ < patience;
}

void HungWatch::replay_later()
{
    if (replay_.connected())
        return;
    replay_ = Glib::signal_idle().connect([this] {
        if (std::function<void()> run = pending_) {
            end_page();
            run();
        }
        return false;
    });
}

// Ends the page's web process, keeping its address for Refresh; says so in
// the bottom panel.
void HungWatch::end_page()
{
    ask_again_.disconnect();
    forget_questions();
    stalled_ = false;
    hide_bar();
    tab_.dialogs().answer(false);
    if (tab_.stands_for().empty()) {
        const gchar* uri = webkit_web_view_get_uri(tab_.shown());
        tab_.stands_for() = uri ? uri : "";
    }
    ending_ = true;
    webkit_web_view_terminate_web_process(tab_.shown());
    tab_.tell_progress(-1, 100);
    tab_.tell_status(ownpages::ended_notice);
}

void HungWatch::end_hung_page()
{
    end_page();
    tab_.show_instead(tab_.stands_for(), ownpages::ended_page(tab_.stands_for()));
}

bool HungWatch::held() const
{
    return tab_.shown() && (stalled_ || !webkit_web_view_get_is_web_process_responsive(tab_.shown()));
}

void HungWatch::reset()
{
    pending_ = nullptr;
    forget_questions();
    stalled_ = false;
    hide_bar();
}

void HungWatch::page_answers()
{
    if (held())
        return;
    ask_again_.disconnect();
    hide_bar();
}

// A page whose own dialog is on show waits for the user, and its process
// is busy with that: it is not one that stopped responding.
void HungWatch::page_does_not_answer()
{
    if (leaving())
        replay_later();
    else if (!tab_.dialogs().waiting())
        show_bar();
}

void HungWatch::on_responsiveness(WebKitWebView* view, GParamSpec*, HungWatch* self)
{
    if (view != self->tab_.shown())
        return;
    if (webkit_web_view_get_is_web_process_responsive(view))
        self->page_answers();
    else
        self->page_does_not_answer();
}

// The engine asks a page whether it still answers when it loads, not when
// the user clicks or types in it: after a click or a key in the page the
// program asks it a question of its own, whether Copy can be carried out,
// which the page's process answers on the thread its scripts run on, so a
// page that answers answers at once. Not a script: each script the program
// runs in a page takes the user's click away from it (its right to go full
// screen, open a window, start a download or use the clipboard).
gboolean HungWatch::on_input(GtkWidget*, GdkEvent*, HungWatch* self)
{
    self->ask_after_input();
    return FALSE;
}

// Asked as the handler returns, the question would reach the page before
// the click or key it follows, and a page that a click sets running for
// ever would answer it first. So the page is asked once the engine has
// passed the event on, and once more a moment later: the engine holds a
// press back until the page has taken the one before, and what the click
// started (a timer, a request's answer) may hold the page only then.
void HungWatch::ask_after_input()
{
    ask_now_.disconnect();
    ask_now_ = Glib::signal_idle().connect([this] {
        ask_page();
        return false;
    });
    ask_later_.disconnect();
    ask_later_ = Glib::signal_timeout().connect(
        [this] {
            ask_page();
            return false;
        },
        follow_up_ms);
}

void HungWatch::ask_page()
{
    // A page waiting on its own dialog does not answer, and is not held.
    if (tab_.dialogs().waiting() || held())
        return;
    const unsigned question = ++last_question_;
    questions_[question] = Glib::signal_timeout().connect_seconds(
        [this] {
            forget_questions();
            stalled_ = true;
            page_does_not_answer();
            return false;
        },
        patience_seconds);
    auto* asked = new std::pair<HungWatch*, unsigned>(this, question);
    webkit_web_view_can_execute_editing_command(tab_.shown(), WEBKIT_EDITING_COMMAND_COPY, cancel_questions_,
                                                &HungWatch::on_answer, asked);
}

void HungWatch::forget_questions()
{
    for (auto& [question, patience] : questions_)
        patience.disconnect();
    questions_.clear();
}

void HungWatch::on_answer(GObject* view, GAsyncResult* result, gpointer data)
{
    const std::unique_ptr<std::pair<HungWatch*, unsigned>> asked(static_cast<std::pair<HungWatch*, unsigned>*>(data));
    GError* error = nullptr;
    webkit_web_view_can_execute_editing_command_finish(WEBKIT_WEB_VIEW(view), result, &error);
    const bool gone = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_clear_error(&error);
    if (!gone)
        asked->first->answered(asked->second);
}

// An answer, or an error from a process that ended: either way nothing held
// the page up to the question. The questions asked before it are answered
// with it; one asked after it may still go unanswered.
void HungWatch::answered(unsigned question)
{
    for (auto it = questions_.begin(); it != questions_.end() && it->first <= question;) {
        it->second.disconnect();
        it = questions_.erase(it);
    }
    if (!questions_.empty())
        return;
    stalled_ = false;
    page_answers();
}

// The question comes once at a time: asked while it is on the row, it stays.
void HungWatch::show_bar()
{
    if (question_ != 0)
        return;
    question_ = tab_.ask(questions::hung_page([this, asked = ++asked_](int answer) { answered_bar(asked, answer); }));
}

void HungWatch::hide_bar()
{
    tab_.take_back(std::exchange(question_, 0));
}

void HungWatch::answered_bar(unsigned asked, int answer)
{
    if (asked != asked_ || question_ == 0)
        return;
    question_ = 0;
    if (answer == WebView::no_answer || !held())
        return;
    if (answer == questions::hung_end) {
        end_hung_page();
        return;
    }
    // Waited for long enough and still nothing: the user is asked again.
    ask_again_ = Glib::signal_timeout().connect_seconds(
        [this] {
            if (held())
                show_bar();
            return false;
        },
        ask_again_seconds);
}

}  // namespace webkit
