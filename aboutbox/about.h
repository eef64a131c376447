#pragma once
// The About dialog: logo, version, author and the maker's web address.
#include <gtkmm.h>

#include "app/program.h"
#include "platform/controls/linklabel.h"
#include "platform/form.h"

class Tabout : public Form {
public:
    Tabout();

    // The maker's web site, shown without its scheme.
    static constexpr const char* maker_host = "www.kormolens.cz";

    Gtk::Fixed area;
    Gtk::Fixed Panel1;
    Gtk::Box logo;
    Gtk::Label Label1{"Kormo"};
    Gtk::Label Label3{"LENS"};
    Gtk::Label Label4{"Verze:"};
    Gtk::Label Label5{program::version};
    Gtk::Label Label2{"Vytvořil Trelvik"};
    Gtk::Label Label6{"Web:"};
    LinkLabel Label7{maker_host};
    Gtk::Label Label8{"Napsáno v C++ s GTK a WebKitGTK"};
    Gtk::Button Button1{"OK"};

    void Button1Click();
    void Label7Click();
};
