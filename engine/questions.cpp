/*
 * Builds the WebView::Question for each thing the program asks about a page, setting its text,
 * button labels and default, and wrapping the caller's typed callback into the common answer(int,
 * string) form. Text a page controls goes through pagetext::shown_text first, so its length is
 * bounded and it cannot turn the text around.
 */
#include "engine/questions.h"

#include <utility>

#include "engine/pagetext.h"
#include "engine/whereami.h"

namespace questions {

namespace {

// A question answered yes or no by its first or second button; unanswered
// counts as no, when no is asked for.
std::function<void(int, const std::string&)> yes_or_no(std::function<void(bool)> answer, bool unanswered_is_no)
{
    // Given 0 is yes and 1 is no; any other value counts as unanswered, and then the callback is
    // called with false only when unanswered_is_no, otherwise not at all.
    return [answer = std::move(answer), unanswered_is_no](int given, const std::string&) {
        if (given == 0 || given == 1)
            answer(given == 0);
        else if (unanswered_is_no)
            answer(false);
    };
}

std::string permission_text(Question::Kind kind, const std::string& origin)
{
    // The origin shown is cut to pagetext::line_chars; kinds other than Location and Notifications
    // get an empty text.
    const std::string shown = pagetext::shown_text(origin);
    switch (kind) {
    case Question::Kind::Location:
        return "Stránka " + shown + " chce znát vaši polohu.";
    case Question::Kind::Notifications:
        return "Stránka " + shown + " chce zobrazovat oznámení.";
    default:
        return {};
    }
}

}  // namespace

Question page_dialog(Dialog dialog, const std::string& message, const std::string& prompt_text,
                     std::function<void(int answer, const std::string& text)> answer)
{
    Question question{.kind = Question::Kind::PageDialog};
    switch (dialog) {
    case Dialog::leave:
        // The engine's leave-page question carries an English text of its
        // own; the page's own text there is not shown by browsers either.
        question.text = "Opravdu chcete tuto stránku opustit? Co jste na ní změnili, nemusí být uloženo.";
        question.answers = {"Opustit stránku", "Zůstat na stránce"};
        // Enter keeps what the user wrote in the page.
        question.default_answer = 1;
        break;
    case Dialog::alert:
        // Script messages keep their line breaks and may run to message_chars, longer than a
        // one-line field.
        question.text = pagetext::shown_text(message, pagetext::message_chars, true);
        question.answers = {"OK"};
        break;
    case Dialog::confirm:
    case Dialog::prompt:
        question.text = pagetext::shown_text(message, pagetext::message_chars, true);
        question.answers = {"OK", "Zrušit"};
        break;
    }
    if (dialog == Dialog::prompt)
        question.entry = prompt_text;
    // Leave is skipped so its default of 1 set above stays; the other dialogs default to OK.
    if (dialog != Dialog::leave)
        question.default_answer = dialog_ok;
    question.answer = std::move(answer);
    return question;
}

Question hung_page(std::function<void(int answer)> answer)
{
    // The chosen index is passed on as it is, so the caller sees hung_wait, hung_end or any other
    // value it was given.
    return {.kind = Question::Kind::HungPage,
            .text = "Stránka neodpovídá. Můžete počkat, až se vzpamatuje, nebo ji ukončit.",
            .answers = {"Čekat", "Ukončit stránku"},
            .answer = [answer = std::move(answer)](int given, const std::string&) { answer(given); }};
}

// Only index 1 sends: any other given value, not just 0, reports false.
Question held_form(const std::string& target, std::function<void(bool send)> answer)
{
    // Keeping it back is the first button and the default.
    return {.kind = Question::Kind::HeldForm,
            .text = whereami::password_question(target),
            .answers = {"Neodesílat", "Odeslat"},
            .default_answer = 0,
            .answer = [answer = std::move(answer)](int given, const std::string&) { answer(given == 1); }};
}

Question permission(Question::Kind kind, const std::string& origin, std::function<void(bool allow)> answer)
{
    // The row's text shows the shortened origin while the question stores the origin in full;
    // unanswered counts as refused.
    return {.kind = kind,
            .text = permission_text(kind, origin),
            .answers = {"Povolit", "Zakázat"},
            .origin = origin,
            .kept_for_run = true,
            .may_remember = true,
            .answer = yes_or_no(std::move(answer), true)};
}

std::string asked(Question::Kind kind)
{
    switch (kind) {
    case Question::Kind::Location:
        return "Poloha";
    case Question::Kind::Notifications:
        return "Oznámení";
    default:
        return {};
    }
}

// A permission's first answer allows it.
std::string answered(Question::Kind, int answer)
{
    // The kind is not looked at, and any answer but 0, not only 1, reads as refused.
    return answer == 0 ? "Povoleno" : "Zakázáno";
}

Question password_offer(const std::string& host, std::function<void(bool save)> answer)
{
    // Unanswered calls nothing, so neither a save nor a never-for-this-site answer is recorded;
    // the host is cut to line_chars.
    return {.kind = Question::Kind::PasswordOffer,
            .text = "Uložit heslo pro " + pagetext::shown_text(host) + "?",
            .answers = {"Uložit", "Nikdy pro tento web"},
            .outlives_page = true,
            .one_of_its_kind = true,
            .answer = yes_or_no(std::move(answer), false)};
}

Question pages_back(std::function<void(bool restore)> answer)
{
    // Unanswered is passed on as false, the same as forgetting.
    return {.kind = Question::Kind::PagesBack,
            .text = "Prohlížeč minule neskončil správně. Stránky, které v něm byly otevřené, můžete obnovit.",
            .answers = {"Obnovit stránky z minula", "Zapomenout"},
            .outlives_page = true,
            .one_of_its_kind = true,
            .answer = yes_or_no(std::move(answer), true)};
}

}  // namespace questions
