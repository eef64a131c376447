#pragma once
// What a tab's row of questions shows, as the window tests look at it.
#include <string>
#include <vector>

#include "web/questionrow.h"

// Whether the row is on show with a question of one of the kinds.
inline bool asks(QuestionRow& row, std::initializer_list<WebView::Question::Kind> kinds)
{
    const WebView::Question* shown = row.Shown();
    if (!row.get_visible() || !shown)
        return false;
    for (WebView::Question::Kind kind : kinds)
        if (shown->kind == kind)
            return true;
    return false;
}

inline bool asks_permission(QuestionRow& row)
{
    return asks(row, {WebView::Question::Kind::Location, WebView::Question::Kind::Notifications});
}

inline bool offers_password(QuestionRow& row)
{
    return asks(row, {WebView::Question::Kind::PasswordOffer});
}

inline std::vector<std::string> button_labels(QuestionRow& row)
{
    std::vector<std::string> labels;
    for (Gtk::Button* button : row.Buttons())
        labels.push_back(button->get_label());
    return labels;
}
