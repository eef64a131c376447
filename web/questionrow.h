#pragma once
// The row of questions above a tab's page: what its view asks the user
// (WebView::Question), shown one at a time, by kind in the order of
// WebView::Question::Kind and the first asked first. A question goes with
// its answer, when the view takes it back, and with its page unless it
// outlives it.
#include <gtkmm.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/siteanswers.h"
#include "engine/webview.h"

// Answers that stand for the run, by kind and origin, shared by the rows of
// both tabs, and those the user asked to be remembered for later runs too,
// which the data folder keeps.
class KeptAnswers {
public:
    KeptAnswers() = default;
    ~KeptAnswers();
    KeptAnswers(const KeptAnswers&) = delete;
    KeptAnswers& operator=(const KeptAnswers&) = delete;

    // Where remembered answers are kept; without it they last for the run.
    void remember_in(SiteAnswers& remembered);
    std::optional<int> find(const WebView::Question& question) const;
    // Whether the question may have a remembered answer that is not known
    // yet: it is not to be asked before, nor answered.
    bool waits(const WebView::Question& question) const;
    // The remembered answers are wanted now: they are read if not yet.
    void need();
    // Keeps the answer (for later runs too with remember, where the
    // question allows it) and tells the rows, which give it to the questions
    // that wait for it.
    void keep(const WebView::Question& question, int answer, bool remember);
    sigc::signal<void()>& signal_kept() { return kept_; }

private:
    std::map<std::pair<WebView::Question::Kind, std::string>, int> answers_;
    SiteAnswers* remembered_ = nullptr;
    std::vector<sigc::connection> remembered_connections_;
    sigc::signal<void()> kept_;
};

class QuestionRow : public Gtk::InfoBar {
public:
    explicit QuestionRow(KeptAnswers& kept);
    ~QuestionRow() override;
    QuestionRow(const QuestionRow&) = delete;
    QuestionRow& operator=(const QuestionRow&) = delete;

    void Ask(const WebView::Question& question);
    // Asks a question of the window's own (not its view's), under an id no
    // question of the view has (the view counts up from 1, these down from
    // the top); returns the id.
    unsigned AskOwn(WebView::Question question);
    void TakeBack(unsigned id);
    // The tab's page has gone: its questions go unanswered, but those that
    // outlive it.
    void PageGone();
    // Answers the question on show with the index of one of its answers.
    void Answer(int answer);
    // Whether a question may take the keyboard as it shows; without a rule
    // it may.
    void SetKeyboardRule(std::function<bool()> may_take) { may_take_keyboard_ = std::move(may_take); }

    // The question on show; null when none waits (or all wait for their
    // remembered answers to be known).
    const WebView::Question* Shown() const;
    // The buttons of the question on show, in order, and the one of an
    // answer (null when it has none).
    std::vector<Gtk::Button*> Buttons();
    Gtk::Button* ButtonOf(const std::string& answer);

    Gtk::Label Text;
    // For the answers that are text (a page's prompt()).
    Gtk::Entry Entry;
    // Beside the answers of a question whose answer may be remembered: the
    // answer given is kept for the site in later runs too.
    Gtk::CheckButton Remember{"_Zapamatovat", true};

private:
    void show_first();
    void answer_kept();
    Gtk::Button& button(std::size_t index);

    KeptAnswers& kept_;
    std::function<bool()> may_take_keyboard_;
    sigc::connection kept_connection_;
    // In the order asked.
    std::vector<WebView::Question> waiting_;
    unsigned shown_id_ = 0;
    unsigned own_id_ = 0;
    Gtk::Box text_and_entry_{Gtk::ORIENTATION_VERTICAL, 4};
    Gtk::Box buttons_box_{Gtk::ORIENTATION_HORIZONTAL, 6};
    // Made as answers need them and kept, the ones not needed hidden.
    std::vector<std::unique_ptr<Gtk::Button>> buttons_;
};
