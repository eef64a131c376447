#include "web/questionrow.h"

#include <algorithm>

using Kind = WebView::Question::Kind;

KeptAnswers::~KeptAnswers()
{
    for (auto& connection : remembered_connections_)
        connection.disconnect();
}

void KeptAnswers::remember_in(SiteAnswers& remembered)
{
    remembered_ = &remembered;
    // Once read, and when a row or the dialog changes them.
    for (auto* signal : {&remembered.signal_known(), &remembered.signal_changed()})
        remembered_connections_.push_back(signal->connect([this] { kept_.emit(); }));
}

std::optional<int> KeptAnswers::find(const WebView::Question& question) const
{
    if (!question.kept_for_run)
        return std::nullopt;
    auto known = answers_.find({question.kind, question.origin});
    if (known != answers_.end())
        return known->second;
    if (question.may_remember && remembered_)
        return remembered_->find(question.kind, question.origin);
    return std::nullopt;
}

bool KeptAnswers::waits(const WebView::Question& question) const
{
    return question.kept_for_run && question.may_remember && remembered_ && !remembered_->known() &&
           !answers_.count({question.kind, question.origin});
}

void KeptAnswers::need()
{
    if (remembered_)
        remembered_->open();
}

// A remembered answer is the remembered one's alone, so that forgetting it
// asks again.
void KeptAnswers::keep(const WebView::Question& question, int answer, bool remember)
{
    if (!question.kept_for_run || answer == WebView::no_answer)
        return;
    if (remember && question.may_remember && remembered_ && SiteAnswers::keeps(question.kind)) {
        remembered_->keep(question.kind, question.origin, answer);
        return;
    }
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
    buttons_box_.pack_start(Remember, Gtk::PACK_SHRINK);
    Remember.set_tooltip_text("Odpovědět tomuto webu stejně i příště, bez ptaní");
    Remember.set_no_show_all(true);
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
    // It waits, unseen, for the remembered answers: asking before they are
    // known could ask what is answered already.
    if (kept_.waits(question))
        kept_.need();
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
    const WebView::Question* first = nullptr;
    for (const WebView::Question& waiting : waiting_)
        if (!kept_.waits(waiting) && (!first || waiting.kind < first->kind))
            first = &waiting;
    return first;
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
    const bool remember = shown->may_remember && Remember.get_active();
    const WebView::Question question = *shown;
    waiting_.erase(waiting_.begin() + (shown - waiting_.data()));
    show_first();
    question.answer(answer, text);
    kept_.keep(question, answer, remember);
}

// Questions waiting behind one answered for the run, in either tab, or for
// the remembered answers to be read, have their answer now; the others of
// those show.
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
    Remember.set_active(false);
    Remember.set_visible(shown->may_remember);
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
