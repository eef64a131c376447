/*
 * Builds the sign-in dialog once and reuses it. Ask refills the question and realm labels for each
 * request, empties the password and presents the dialog modally over the parent. Clear hides it
 * and empties both entries. The widgets are public members, packed into the content area here.
 */
#include "platform/signin.h"

SignInDialog::SignInDialog()
{
    set_title("Přihlášení");
    set_resizable(false);
    set_border_width(8);
    add_button("Zrušit", Gtk::RESPONSE_CANCEL);
    add_button("Přihlásit", Gtk::RESPONSE_OK);
    set_default_response(Gtk::RESPONSE_OK);
    Question.set_xalign(0);
    Question.set_line_wrap(true);
    Question.set_max_width_chars(50);
    Realm.set_xalign(0);
    Realm.set_line_wrap(true);
    // A server's words as long as a line are broken too, rather than
    // pushing the buttons off the screen.
    Question.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    Realm.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    Realm.set_max_width_chars(50);
    Password.set_visibility(false);
    Password.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
    // With OK as the default response, Enter in either field submits the dialog.
    User.set_activates_default(true);
    Password.set_activates_default(true);
    UserLabel.set_mnemonic_widget(User);
    PasswordLabel.set_mnemonic_widget(Password);
    // Screen readers get the labels' text as the entries' names.
    User.get_accessible()->set_name(UserLabel.get_text());
    Password.get_accessible()->set_name(PasswordLabel.get_text());
    Fields.set_row_spacing(6);
    Fields.set_column_spacing(8);
    Fields.attach(UserLabel, 0, 0);
    Fields.attach(User, 1, 0);
    Fields.attach(PasswordLabel, 0, 1);
    Fields.attach(Password, 1, 1);
    User.set_hexpand(true);
    Gtk::Box* area = get_content_area();
    area->set_spacing(8);
    area->pack_start(Question, Gtk::PACK_SHRINK);
    area->pack_start(Realm, Gtk::PACK_SHRINK);
    area->pack_start(Fields, Gtk::PACK_SHRINK);
    area->show_all();
}

void SignInDialog::Ask(Gtk::Window* parent, const std::string& host, const std::string& realm, bool proxy,
                       bool retry)
{
    std::string question = (proxy ? "Proxy server " : "Server ") + host + " žádá uživatelské jméno a heslo.";
    if (retry)
        question = "Jméno nebo heslo nebylo přijato. " + question;
    // The server's own words are text, never markup.
    Question.set_text(question);
    // The realm line is hidden when the server names none, so no empty row is left.
    Realm.set_text(realm.empty() ? "" : "Server uvádí: „" + realm + "“");
    Realm.set_visible(!realm.empty());
    // The user name stays from the last ask, so after a rejection only the password needs typing
    // again.
    Password.set_text("");
    if (parent)
        set_transient_for(*parent);
    set_modal(true);
    present();
    // Focus goes to the first field that still needs filling.
    if (User.get_text().empty())
        User.grab_focus();
    else
        Password.grab_focus();
}

void SignInDialog::Clear()
{
    hide();
    User.set_text("");
    Password.set_text("");
}
