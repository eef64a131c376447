#pragma once
// The questions the program asks the user about a page, with their texts and
// answers, as the row above the page shows them.
#include <functional>
#include <string>

#include "engine/webview.h"

namespace questions {

using Question = WebView::Question;

// The page's own script dialogs.
enum class Dialog { alert, confirm, prompt, leave };
// OK is answer 0 (for leave: leaving the page, though staying is the
// default); a prompt's text comes with it.
Question page_dialog(Dialog dialog, const std::string& message, const std::string& prompt_text,
                     std::function<void(int answer, const std::string& text)> answer);
constexpr int dialog_ok = 0;

// The page does not answer: wait (answer 0) or end it (answer 1).
Question hung_page(std::function<void(int answer)> answer);
constexpr int hung_wait = 0;
constexpr int hung_end = 1;

// A form with a password is to go to target, an HTTP address: sent only on
// true, the default being to keep it.
Question held_form(const std::string& target, std::function<void(bool send)> answer);

// The page of the origin asks for something of the user's: allowed on true;
// unanswered is refused. kind is Location or Notifications.
Question permission(Question::Kind kind, const std::string& origin, std::function<void(bool allow)> answer);

// A kept answer as the list of them shows it: what was asked ("Poloha") and
// what was answered ("Povoleno").
std::string asked(Question::Kind kind);
std::string answered(Question::Kind kind, int answer);

// A login the page of the host sent: saved on true, never offered for the
// site again on false; unanswered, nothing is kept.
Question password_offer(const std::string& host, std::function<void(bool save)> answer);

// The last run did not end properly: its pages back on true, forgotten on
// false; unanswered, they are forgotten. It stays while the pages come and go.
Question pages_back(std::function<void(bool restore)> answer);

}  // namespace questions
