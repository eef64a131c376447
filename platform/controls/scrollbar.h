#pragma once
#include <gtkmm.h>

// A scroll bar that moves in whole steps. The arrow keys, its arrow buttons
// and presses in the track move it one step at a time; a held press repeats,
// in the track until the thumb reaches the pointer; the thumb can be
// dragged. It takes the keyboard focus like the other controls. A press ends
// as soon as a modal window opens over it: the release then goes to that
// window, and the repeat must not run on by itself.
class ScrollBar : public Gtk::Scrollbar {
public:
    explicit ScrollBar(const Glib::RefPtr<Gtk::Adjustment>& range);
    // Ends a press and its repeat.
    void EndPress();

protected:
    bool on_button_press_event(GdkEventButton* event) override;
    bool on_button_release_event(GdkEventButton* event) override;
    bool on_motion_notify_event(GdkEventMotion* event) override;
    bool on_change_value(Gtk::ScrollType scroll, double new_value) override;
    bool on_key_press_event(GdkEventKey* event) override;
    void on_grab_notify(bool was_grabbed) override;
    void on_unmap() override;

private:
    enum class Part { none, back, forward, track, thumb };
    Part part_at(double x) const;
    void move_to(double value);
    // One step of the held press; false once it has ended.
    bool step();
    bool start_repeating();

    Part pressed_ = Part::none;
    guint button_ = 0;
    int direction_ = 0;
    double pointer_x_ = 0;
    double drag_x_ = 0;
    double drag_value_ = 0;
    sigc::connection repeat_;
};
