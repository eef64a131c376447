#pragma once
// The welcome dialog of the first start, with a preview of the window
// transparency for as long as "Ukaž!!" is held down.
#include <gtkmm.h>

#include "app/program.h"
#include "platform/controls/fixedlabel.h"
#include "platform/form.h"

class Tfrst : public Form {
public:
    Tfrst();

    Gtk::Fixed area;
    FixedLabel Label1{"Vítá Vás internetový prohlížeč KormoLENS"};
    FixedLabel Label2{Glib::ustring("verze ") + program::version};
    FixedLabel Label3{"Co prohlížeč umí?"};
    FixedLabel Label4{"- prohlížet webové stránky ;)"};
    FixedLabel Label5{"- být průhledným (velmi dobrá věcička)"};
    FixedLabel Label6{"- uživatel si může nastavit domovskou stránku"};
    FixedLabel Label7{"Kdo je autorem?"};
    FixedLabel Label8{"Trelvik"};
    Gtk::Button Button1{"OK"};
    Gtk::Button Button2{"Ukaž!! (podržet tl.)"};

    // The main window's level saved while a preview shows.
    int PreviewSavedValue = 0;

    void Button1Click();
    void Button2MouseDown();
    void Button2MouseUp();
    void Button2Click();

    static constexpr int preview_level = 130;
};
