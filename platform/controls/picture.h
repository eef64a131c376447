#pragma once
#include <gtkmm.h>

#include "platform/controls/clickable.h"

// A picture that can be clicked and reports pointer moves over it, the
// pointer's arrival included. A disabled picture gets neither.
class Picture : public Clickable {
public:
    Picture();
    void set_picture(const Glib::RefPtr<Gdk::Pixbuf>& pixbuf);
    sigc::signal<void()>& signal_mouse_move() { return mouse_move_; }

protected:
    bool on_motion_notify_event(GdkEventMotion* event) override;
    bool on_enter_notify_event(GdkEventCrossing* event) override;

private:
    Gtk::Image image_;
    sigc::signal<void()> mouse_move_;
};
