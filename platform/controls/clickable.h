#pragma once
#include <gtkmm.h>

// A control clicked with the mouse (the left button pressed and released
// over it; moving off before the release cancels the click), and, once
// focusable, with Enter or the space bar; to assistive technologies a push
// button (or the role given) named by its accessible name, with a "click"
// action. Every way in runs the same signal_click().
class Clickable : public Gtk::EventBox {
public:
    sigc::signal<void()>& signal_click() { return click_; }
    // What the keyboard and the accessible action do.
    void Click() { click_.emit(); }

protected:
    // A derived class's constructor names the type: Glib::ObjectBase(type_name).
    static constexpr const char* type_name = "KormoClickable";
    Clickable();
    bool on_key_press_event(GdkEventKey* event) override;
    bool on_button_press_event(GdkEventButton* event) override;
    bool on_button_release_event(GdkEventButton* event) override;
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

private:
    sigc::signal<void()> click_;
    bool pressed_ = false;
};
