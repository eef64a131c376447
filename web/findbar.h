#pragma once
// The find bar of a tab's bottom panel: the text to find, previous and next
// match, how many matches the page has. Escape closes it.
#include <gtkmm.h>

#include <string>

#include "engine/webview.h"

class FindBar : public Gtk::Box {
public:
    explicit FindBar(WebView& view);
    ~FindBar() override;

    // Shows the bar with its text selected for typing over.
    void Open();
    // Hides the bar, takes the highlight off the page and gives the page the
    // keyboard again.
    void Close();

    Gtk::Label Caption{"Hledat:"};
    Gtk::Entry Text;
    Gtk::Button Previous{"Předchozí"}, Next{"Další"}, CloseButton{"Zavřít"};
    Gtk::Label Matches;

    // "3 shody", "Nenalezeno", ...
    static std::string matches_text(unsigned matches);

private:
    void text_changed();
    void previous();
    void next();
    bool key_press(GdkEventKey* event);

    WebView& view_;
    sigc::connection result_;
};
