#pragma once
// "Vymazat historii": asks before the pages visited are forgotten, and
// whether the cookies and the data sites keep are to go too.
#include <gtkmm.h>

class ClearHistoryDialog : public Gtk::MessageDialog {
public:
    explicit ClearHistoryDialog(Gtk::Window& parent);

    struct Choice {
        bool clear = false;      // the pages visited
        bool site_data = false;  // cookies, sites' data and their zoom
    };
    // Shows the question modally and gives the user's answer.
    Choice Ask();

    Gtk::CheckButton SiteData{"Vymazat také cookies a data webů (odhlásí vás z webů)"};
};
