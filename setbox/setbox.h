#pragma once
// The settings dialog: the home page and the main window's transparency.
// Transparency changes reach the main window at once; only OK saves.
#include <gtkmm.h>

#include "platform/controls/scrollbar.h"
#include "platform/form.h"

class Tsetbox1 : public Form {
public:
    Tsetbox1();

    Gtk::Fixed area;
    Gtk::Label Label1{"Domovská stránka"};
    Gtk::Entry Edit1;
    Gtk::Button Button2{"použít aktuální"};
    Gtk::Label Label2{"Vzhled"};
    Gtk::Label Label3{"Průhednost"};
    Gtk::CheckButton CheckBox1{"Zapnout"};
    Glib::RefPtr<Gtk::Adjustment> sc_range;
    ScrollBar sc;
    Gtk::Button Button1{"OK"};

    // The scroll bar's position (the transparency level, 0-255). Setting it
    // clamps to the range and runs scChange when the position changes.
    int Position() const;
    void SetPosition(long long position);

    void Button2Click();
    void CheckBox1Click();
    void scChange();
    void Button1Click();
};
