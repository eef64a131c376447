#include "web/questionrow.h"

#include <algorithm>

using Kind = WebView::Question::Kind;

std::optional<int> KeptAnswers::find(const WebView::Question& question) const
{
    if (!question.kept_for_run)
        return std::nullopt;
    auto known = answers_.find({question.kind, question.origin});
    if (known == answers_.end())
        return std::nullopt;
    return known->second;
}

void KeptAnswers::keep(const WebView::Question& question, int answer)
{
    if (!question.kept_for_run || answer == WebView::no_answer)
        return;
    answers_[{question.kind, question.origin}] = answer;
    kept_.emit();
}

QuestionRow::QuestionRow(KeptAnswers& kept) : kept_(kept)
{
    Text.set_line_wrap(true);
    // A word as long as the line (a page's, a site's name) is broken too,
    // rather than pushing the buttons off the screen.
    Text.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    Text.set_selectable(true);
    Text.set_xalign(0);
    Text.set_max_width_chars(100);
    Entry.set_activates_default(true);
    text_and_entry_.pack_start(Text, Gtk::PACK_SHRINK);
    text_and_entry_.pack_start(Entry, Gtk::PACK_SHRINK);
    auto& content = dynamic_cast<Gtk::Box&>(*get_content_area());
    content.pack_start(text_and_entry_, Gtk::PACK_EXPAND_WIDGET);
    content.pack_end(buttons_box_, Gtk::PACK_SHRINK);
    buttons_box_.set_valign(Gtk::ALIGN_CENTER);
    text_and_entry_.show();
    Text.show();
    buttons_box_.show();
    Entry.set_no_show_all(true);
    set_no_show_all(true);
    hide();
    kept_connection_ = kept_.signal_kept().connect(sigc::mem_fun(*this, &QuestionRow::answer_kept));
}

QuestionRow::~QuestionRow()
{
    kept_connection_.disconnect();
}

void QuestionRow::Ask(const WebView::Question& question)
{
    if (std::optional<int> known = kept_.find(question)) {
        question.answer(*known, {});
        return;
    }
    if (question.one_of_its_kind)
        std::erase_if(waiting_, [&](const WebView::Question& waiting) { return waiting.kind == question.kind; });
    waiting_.push_back(question);
    show_first();
}

unsigned QuestionRow::AskOwn(WebView::Question question)
{
    question.id = --own_id_;
    Ask(question);
    return question.id;
}

void QuestionRow::TakeBack(unsigned id)
{
    std::erase_if(waiting_, [id](const WebView::Question& waiting) { return waiting.id == id; });
    show_first();
}

void QuestionRow::PageGone()
{
    std::vector<WebView::Question> gone;
    auto stays = std::stable_partition(waiting_.begin(), waiting_.end(),
                                       [](const WebView::Question& waiting) { return waiting.outlives_page; });
    std::move(stays, waiting_.end(), std::back_inserter(gone));
    waiting_.erase(stays, waiting_.end());
    show_first();
    for (const WebView::Question& question : gone)
        question.answer(WebView::no_answer, {});
}

const WebView::Question* QuestionRow::Shown() const
{
    auto first = std::min_element(waiting_.begin(), waiting_.end(),
                                  [](const WebView::Question& a, const WebView::Question& b) { return a.kind < b.kind; });
    return first == waiting_.end() ? nullptr : &*first;
}

std::vector<Gtk::Button*> QuestionRow::Buttons()
{
    std::vector<Gtk::Button*> shown;
    for (const auto& answer : buttons_)
        if (answer->get_visible())
            shown.push_back(answer.get());
    return shown;
}

Gtk::Button* QuestionRow::ButtonOf(const std::string& answer)
{
    for (Gtk::Button* button : Buttons())
        if (button->get_label() == answer)
            return button;
    return nullptr;
}

// The question goes before its answer is given: what the answer sets off
// may ask the row again.
void QuestionRow::Answer(int answer)
{
    const WebView::Question* shown = Shown();
    if (!shown)
        return;
    const std::string text = shown->entry ? std::string(Entry.get_text()) : std::string();
    const WebView::Question question = *shown;
    waiting_.erase(waiting_.begin() + (shown - waiting_.data()));
    show_first();
    question.answer(answer, text);
    kept_.keep(question, answer);
}

// Questions waiting behind one answered for the run, in either tab, have
// their answer now.
void QuestionRow::answer_kept()
{
    std::vector<std::pair<WebView::Question, int>> answered;
    std::erase_if(waiting_, [&](const WebView::Question& waiting) {
        std::optional<int> known = kept_.find(waiting);
        if (known)
            answered.emplace_back(waiting, *known);
        return known.has_value();
    });
    show_first();
    for (const auto& [question, answer] : answered)
        question.answer(answer, {});
}

Gtk::Button& QuestionRow::button(std::size_t index)
{
    while (buttons_.size() <= index) {
        auto made = std::make_unique<Gtk::Button>();
        const int answer = static_cast<int>(buttons_.size());
        made->signal_clicked().connect([this, answer] { Answer(answer); });
        buttons_box_.pack_start(*made, Gtk::PACK_SHRINK);
        buttons_.push_back(std::move(made));
    }
    return *buttons_[index];
}

// What the program itself warns of is a warning, a question with one
// answer (an alert) a message, the others questions.
void QuestionRow::show_first()
{
    const WebView::Question* shown = Shown();
    if (!shown) {
        shown_id_ = 0;
        hide();
        return;
    }
    // Still the one on show: what the user typed stays, and so does the keyboard.
    if (shown->id == shown_id_)
        return;
    shown_id_ = shown->id;
    if (shown->kind == Kind::HungPage || shown->kind == Kind::HeldForm)
        set_message_type(Gtk::MESSAGE_WARNING);
    else
        set_message_type(shown->answers.size() == 1 ? Gtk::MESSAGE_INFO : Gtk::MESSAGE_QUESTION);
    Text.set_text(shown->text);
    get_accessible()->set_name(shown->text);
    for (std::size_t i = 0; i < std::max(buttons_.size(), shown->answers.size()); ++i) {
        Gtk::Button& answer = button(i);
        answer.set_visible(i < shown->answers.size());
        if (i < shown->answers.size())
            answer.set_label(shown->answers[i]);
        answer.set_can_default(static_cast<int>(i) == shown->default_answer);
    }
    if (shown->entry) {
        Entry.set_text(*shown->entry);
        Entry.get_accessible()->set_name(shown->text);
        Entry.show();
    } else {
        Entry.hide();
    }
    show();
    if (shown->default_answer == WebView::no_answer || (may_take_keyboard_ && !may_take_keyboard_()))
        return;
    Gtk::Button& default_button = button(shown->default_answer);
    if (shown->entry)
        Entry.grab_focus();
    else
        default_button.grab_focus();
    default_button.grab_default();
}
