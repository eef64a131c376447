#include "aboutbox/about.h"

#include "platform/controls/style.h"
#include "platform/shell.h"

Tabout::Tabout()
    : Form({.caption = "O prohlížeči", .client_width = 426, .client_height = 173, .escape_closes = true})
{
    set_font(Label1, 21, true);
    set_font(Label3, 21, true, "green");
    for (Gtk::Label* label : {&Label4, &Label5, &Label2, &Label6})
        set_font(*label, 13, true);
    set_font(Label7.label(), 13, true, {}, true);
    set_font(Label8, 11, true);
    Panel1.set_size_request(185, 41);
    // The two halves of the name run on from each other whatever the font's widths.
    logo.pack_start(Label1, Gtk::PACK_SHRINK);
    logo.pack_start(Label3, Gtk::PACK_SHRINK);
    place(Panel1, logo, 16, 16);
    place(area, Panel1, 24, 0);
    place(area, Label4, 40, 48);
    place(area, Label5, 88, 48);
    place(area, Label2, 40, 72);
    place(area, Label6, 40, 94);
    place(area, Label7, 80, 94);
    place(area, Label8, 117, 149);
    place(area, Button1, 343, 128, 75, 25);
    add(area);
    area.show_all();

    Button1.signal_clicked().connect(sigc::mem_fun(*this, &Tabout::Button1Click));
    Label7.signal_click().connect(sigc::mem_fun(*this, &Tabout::Label7Click));
}

void Tabout::Button1Click()
{
    Close();
}

void Tabout::Label7Click()
{
    // Whether the desktop could open it is not looked at.
    open_on_desktop(std::string("http://") + maker_host);
}
