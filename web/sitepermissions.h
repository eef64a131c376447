#pragma once
// "Oprávnění webů": what the program keeps for each site on the user's
// word. Its first page lists the answers remembered for sites' questions
// (the site, what it asked, the answer) and forgets one or all; its second,
// "Uložená hesla", lists the logins saved in the desktop's secret store by
// site and user name (never a password) and the sites marked "Nikdy pro
// tento web", and deletes one. The secret store is asked in the background:
// the window never waits for it.
#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/siteanswers.h"
#include "platform/secretstore.h"

class SitePermissionsDialog : public Gtk::Dialog {
public:
    // logins_deleted is called once saved logins have been deleted.
    SitePermissionsDialog(Gtk::Window& parent, SiteAnswers& answers, std::function<void()> logins_deleted);
    ~SitePermissionsDialog() override;

    // Shows the dialog with what is kept now.
    void Present();

    Gtk::Notebook Pages;
    // The remembered answers.
    Gtk::TreeView Answers;
    Gtk::Button Forget{"_Zapomenout", true}, ForgetAll{"Zapomenout _vše", true};
    // The saved logins and the sites never to offer saving for.
    Gtk::Label LoginsState;
    Gtk::TreeView Logins, Never;
    Gtk::Button DeleteLogin{"_Smazat", true}, DeleteNever{"Zrušit „_Nikdy“", true};

    void ForgetClick();
    void ForgetAllClick();
    void DeleteLoginClick();
    void DeleteNeverClick();

private:
    struct Columns : Gtk::TreeModelColumnRecord {
        Gtk::TreeModelColumn<Glib::ustring> site, what, answer;
        // The site and the kind as kept, for forgetting.
        Gtk::TreeModelColumn<std::string> origin, username;
        Gtk::TreeModelColumn<int> kind;
        Columns();
    };
    Gtk::Widget& answers_page();
    Gtk::Widget& logins_page();
    void show_answers();
    void list_logins();
    void show_logins(const SecretStore::Listing& listing);
    void remove_selected(Gtk::TreeView& list, bool never);
    void show_selection();

    SiteAnswers& kept_;
    std::function<void()> logins_deleted_;
    SecretStore secrets_;
    Columns columns_;
    Glib::RefPtr<Gtk::ListStore> answers_model_, logins_model_, never_model_;
    Gtk::Box answers_box_{Gtk::ORIENTATION_VERTICAL, 6}, logins_box_{Gtk::ORIENTATION_VERTICAL, 6};
    Gtk::ScrolledWindow answers_scroll_, logins_scroll_, never_scroll_;
    Gtk::Label never_label_;
    Gtk::ButtonBox answers_buttons_, logins_buttons_, never_buttons_;
    sigc::connection changed_, known_;
};
