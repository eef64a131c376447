/*
 * Lays the warning out at fixed places: four bold lines of text, a large red mark on the right and
 * two buttons. Button1 puts the settings box's position and the main window's alpha back to
 * safer_level before closing; Button2 only closes.
 */
#include "varrx/varr.h"

#include "app/windowset.h"
#include "platform/controls/style.h"
#include "setbox/setbox.h"
#include "web/web.h"

Tvarr::Tvarr() : Form({.caption = "Upozornění", .client_width = 293, .client_height = 158})
{
    for (Gtk::Label* label : {&Label1, &Label2, &Label3, &Label4})
        set_font(*label, 12, true);
    set_font(Label5, 96, true, "red");
    Label5.set_xalign(0);
    Label5.set_yalign(0);
    place(area, Label1, 16, 16);
    place(area, Label2, 16, 32);
    place(area, Label3, 16, 56);
    place(area, Label4, 16, 72);
    place(area, Label5, 240, 0, 25, 105);
    place(area, Button1, 8, 96, 217, 25);
    place(area, Button2, 136, 128, 89, 25);
    add(area);
    area.show_all();

    Button1.signal_clicked().connect(sigc::mem_fun(*this, &Tvarr::Button1Click));
    Button2.signal_clicked().connect(sigc::mem_fun(*this, &Tvarr::Button2Click));
}

void Tvarr::Button1Click()
{
    // The slider and the window are set to the same level, so the settings box shows what the
    // window now uses.
    setbox1->SetPosition(safer_level);
    Form1->SetAlphaBlendValue(safer_level);
    Close();
}

void Tvarr::Button2Click()
{
    Close();
}
