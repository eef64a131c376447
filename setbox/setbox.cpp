/*
 * Shows the settings dialog for the home page and the main window's transparency. The constructor
 * lays out fixed-position widgets and connects each control to its handler. Moving the scroll bar
 * or toggling the check box changes Form1 at once. Only the OK handler writes the home page, the
 * blend flag and the level to the settings file, then closes the dialog.
 */
#include "setbox/setbox.h"

#include <cmath>

#include "settingsfile/settingkeys.h"
#include "settingsfile/settings.h"
#include "app/windowset.h"
#include "platform/controls/style.h"
#include "varrx/varr.h"
#include "web/web.h"

// sc is built from sc_range, so sc_range must stay declared before sc in the class. The level
// starts at 200 on a 0–255 range in steps of 1.
Tsetbox1::Tsetbox1()
    : Form({.caption = "Nastavení", .client_width = 378, .client_height = 131, .escape_closes = true}),
      sc_range(Gtk::Adjustment::create(200, 0, 255, 1, 1, 0)),
      sc(sc_range)
{
    set_font(Label1, 15, true);
    set_font(Label2, 15, true);
    set_font(Label3, 11, true);
    Edit1.set_text("about:blank");
    // Read out by its label, which also names it for assistive technologies.
    Label1.set_mnemonic_widget(Edit1);
    Edit1.get_accessible()->set_name(Label1.get_text());
    sc.get_accessible()->set_name(Label3.get_text());
    // Positions are whole levels; in a right-to-left locale GTK reverses the bar.
    sc.set_round_digits(0);
    place(area, Label1, 8, 13);
    place(area, Edit1, 8, 32, 217, 21);
    place(area, Button2, 232, 31, 91, 25);
    place(area, Label2, 8, 61);
    place(area, Label3, 16, 80);
    place(area, CheckBox1, 24, 96, 81, 17);
    place(area, sc, 120, 96, 121, 17);
    place(area, Button1, 288, 96, 75, 25);
    add(area);
    area.show_all();

    Button2.signal_clicked().connect(sigc::mem_fun(*this, &Tsetbox1::Button2Click));
    CheckBox1.signal_toggled().connect(sigc::mem_fun(*this, &Tsetbox1::CheckBox1Click));
    sc_range->signal_value_changed().connect(sigc::mem_fun(*this, &Tsetbox1::scChange));
    Button1.signal_clicked().connect(sigc::mem_fun(*this, &Tsetbox1::Button1Click));
}

int Tsetbox1::Position() const
{
    // The adjustment holds a double, which is rounded to the nearest whole level, so 127.6 gives
    // 128.
    return static_cast<int>(std::lround(sc_range->get_value()));
}

void Tsetbox1::SetPosition(long long position)
{
    // The adjustment clamps to its range and reports only a real change.
    sc_range->set_value(static_cast<double>(position));
}

void Tsetbox1::Button2Click()
{
    TabSheet* page = Form1->ActivePage();
    // Any other page leaves the entry unchanged.
    if (page == &Form1->TabSheet1)
        Edit1.set_text(Form1->WebBrowser1->LocationURL());
    else if (page == &Form1->TabSheet2)
        Edit1.set_text(Form1->WebBrowser2->LocationURL());
}

void Tsetbox1::CheckBox1Click()
{
    if (CheckBox1.get_active()) {
        sc.set_sensitive(true);
        // Blending is switched on before the current level is applied to it.
        Form1->SetAlphaBlend(true);
        Form1->SetAlphaBlendValue(Position());
    } else {
        Form1->SetAlphaBlend(false);
        sc.set_sensitive(false);
    }
}

void Tsetbox1::scChange()
{
    Form1->SetAlphaBlendValue(Position());
    // This runs on every value change, so the dialog opens each time the bar lands exactly on that
    // level.
    if (Position() == Tvarr::warning_level)
        varr->ShowModal();
}

void Tsetbox1::Button1Click()
{
    const char* blend = CheckBox1.get_active() ? "1" : "0";
    const int level = Position();
    TIniFile settings(Form1->SettingsPath());
    settings.WriteString(settingkeys::section, settingkeys::home, Edit1.get_text());
    settings.WriteString(settingkeys::section, settingkeys::alphablend, blend);
    settings.WriteInteger(settingkeys::section, settingkeys::alphablendvalue, level);
    Close();
}
