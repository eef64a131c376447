#pragma once
#include <gtkmm.h>

// A picture button's place: its picture with a hover picture over it, shown
// while the pointer is there. Assistive technologies see one button, the
// picture on top: the hover picture while it is shown, the picture itself
// otherwise.
class HoverPanel : public Gtk::Overlay {
public:
    HoverPanel();
    void set_pictures(Gtk::Widget& picture, Gtk::Widget& hover);

    // The picture on top, the one assistive technologies see.
    Gtk::Widget* shown_picture();

private:
    // Tells assistive technologies that the picture on top changed.
    void swap_shown(Gtk::Widget& before, Gtk::Widget& after);

    Gtk::Widget* picture_ = nullptr;
    Gtk::Widget* hover_ = nullptr;
};
