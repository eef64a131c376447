#pragma once
// The sign-in dialog a server's request for a user name and password gets:
// Czech, the password hidden, nothing kept once answered.
#include <gtkmm.h>

#include <string>

class SignInDialog : public Gtk::Dialog {
public:
    SignInDialog();

    // Fills the dialog for a server (host, and the realm it names) and shows
    // it over parent. retry: the last answer was not accepted.
    void Ask(Gtk::Window* parent, const std::string& host, const std::string& realm, bool proxy, bool retry);
    // Hides the dialog and forgets what was typed.
    void Clear();

    Gtk::Label Question;
    Gtk::Label Realm;
    Gtk::Label UserLabel{"Uživatelské jméno:", Gtk::ALIGN_START};
    Gtk::Label PasswordLabel{"Heslo:", Gtk::ALIGN_START};
    Gtk::Entry User, Password;
    Gtk::Grid Fields;
};
