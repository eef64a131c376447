/*
 * Lays out the welcome dialog on a fixed area and wires its two buttons: OK closes it, and holding
 * the preview button shows the main window at preview_level transparency. The press saves the main
 * window's level in PreviewSavedValue before changing it, and the release puts that level back and
 * turns transparency off, so each press is expected to be followed by its release.
 */
#include "frstx/frst.h"

#include "app/windowset.h"
#include "platform/controls/style.h"
#include "web/web.h"

Tfrst::Tfrst()
    : Form({.caption = "Vítejte!", .client_width = 428, .client_height = 223, .sizeable = false,
            .position = Gdk::Point(411, 200), .tool_window = true, .escape_closes = true})
{
    struct Line {
        Gtk::Label& label;
        int left, top, width, height, pixels;
        const char* colour;
    };
    // The first two lines are larger and green.
    for (const Line& l : {Line{Label1, 48, 8, 329, 33, 15, "green"}, Line{Label2, 280, 24, 97, 17, 15, "green"},
                          Line{Label3, 16, 64, 289, 17, 13, ""}, Line{Label4, 32, 88, 265, 17, 13, ""},
                          Line{Label5, 32, 112, 265, 17, 13, ""}, Line{Label6, 32, 136, 313, 17, 13, ""},
                          Line{Label7, 16, 160, 289, 17, 13, ""}, Line{Label8, 32, 176, 313, 17, 13, ""}}) {
        set_font(l.label, l.pixels, true, l.colour);
        l.label.set_xalign(0);
        l.label.set_yalign(0);
        place(area, l.label, l.left, l.top, l.width, l.height);
    }
    place(area, Button1, 344, 192, 75, 25);
    place(area, Button2, 320, 112, 105, 20);
    add(area);
    area.show_all();

    Button1.signal_clicked().connect(sigc::mem_fun(*this, &Tfrst::Button1Click));
    // Any mouse button, before the button's own handling; not the keyboard.
    Button2.signal_button_press_event().connect(
        [this](GdkEventButton* event) {
            // A double click sends another press of its own; skipping that one keeps the preview
            // level from overwriting the saved level.
            if (event->type == GDK_BUTTON_PRESS)
                Button2MouseDown();
            // Returning false lets the button handle the press too, so it still pushes in and
            // clicks.
            return false;
        },
        false);
    Button2.signal_button_release_event().connect(
        [this](GdkEventButton*) {
            Button2MouseUp();
            return false;
        },
        false);
    Button2.signal_clicked().connect(sigc::mem_fun(*this, &Tfrst::Button2Click));
}

void Tfrst::Button1Click()
{
    Close();
}

void Tfrst::Button2MouseDown()
{
    // Saved before the preview changes it, so the release can put it back.
    PreviewSavedValue = Form1->AlphaBlendValue();
    Form1->SetAlphaBlend(true);
    Form1->SetAlphaBlendValue(preview_level);
}

void Tfrst::Button2MouseUp()
{
    Form1->SetAlphaBlendValue(PreviewSavedValue);
    Form1->SetAlphaBlend(false);
}

void Tfrst::Button2Click()
{
}
