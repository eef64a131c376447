#pragma once
// The warning shown when the transparency level reaches Tvarr::warning_level.
#include <gtkmm.h>

#include "platform/controls/fixedlabel.h"
#include "platform/form.h"

class Tvarr : public Form {
public:
    Tvarr();

    Gtk::Fixed area;
    Gtk::Label Label1{"Není doporučeno nastavovat příliš"};
    Gtk::Label Label2{"velkou průhlednost. "};
    Gtk::Label Label3{"Program by mohl kvůli vysoké"};
    Gtk::Label Label4{"průhlednosti ,\"zmizet''."};
    FixedLabel Label5{"!"};
    Gtk::Button Button1{"Vrátit se na vhodnější hodnotu průhlednosti"};
    Gtk::Button Button2{"Pokračovat"};

    // Back to a safer level.
    void Button1Click();
    // Keep the level; closing by the title bar does the same.
    void Button2Click();

    // The level the settings dialog warns at: almost invisible.
    static constexpr int warning_level = 40;
    static constexpr int safer_level = 100;
};
