/*
 * A horizontal scrollbar whose own moves all go through move_to, which rounds the value and clamps
 * it. A press records the part it hit in pressed_. An arrow or track press steps once, then
 * repeats through step, first after 400 ms and then every 50 ms. A thumb press drags in
 * on_motion_notify_event, measured from drag_x_ and drag_value_. EndPress clears the press and its
 * timer; it runs on the matching release, when the grab is lost and on unmap.
 */
#include "platform/controls/scrollbar.h"

#include "platform/controls/style.h"

#include <algorithm>
#include <cmath>

namespace {
// Delays of a held press, first and then between steps.
constexpr unsigned repeat_delay_ms = 400;
constexpr unsigned repeat_interval_ms = 50;
}  // namespace

ScrollBar::ScrollBar(const Glib::RefPtr<Gtk::Adjustment>& range) : Gtk::Scrollbar(range, Gtk::ORIENTATION_HORIZONTAL)
{
    set_can_focus(true);
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);
    // Arrow buttons at both ends, square, and a square thumb.
    add_style(*this,
              "scrollbar { -GtkScrollbar-has-backward-stepper: true; -GtkScrollbar-has-forward-stepper: true;"
              " padding: 0; margin: 0; border: none; }"
              " scrollbar contents, scrollbar trough { padding: 0; margin: 0; border: none; }"
              " scrollbar button { min-width: 17px; min-height: 17px; padding: 0; margin: 0; border: none; }"
              " scrollbar slider { min-width: 15px; min-height: 15px; margin: 0; border-width: 1px; }");
}

ScrollBar::Part ScrollBar::part_at(double x) const
{
    // An x before the range rectangle counts as the back button, and an x after it as the forward
    // button.
    const Gdk::Rectangle track = get_range_rect();
    if (x < track.get_x())
        return Part::back;
    if (x >= track.get_x() + track.get_width())
        return Part::forward;
    int thumb_start = 0, thumb_end = 0;
    // get_slider_range is not const in gtkmm, hence the cast. It gives the thumb's start and end
    // in pixels along the bar.
    const_cast<ScrollBar*>(this)->get_slider_range(thumb_start, thumb_end);
    return x >= thumb_start && x < thumb_end ? Part::thumb : Part::track;
}

void ScrollBar::move_to(double value)
{
    const auto range = get_adjustment();
    // The highest value is upper minus the page size. With lower 0, upper 100 and page 10, 37.6
    // becomes 38 and 95 becomes 90.
    range->set_value(std::clamp(std::round(value), range->get_lower(), range->get_upper() - range->get_page_size()));
}

bool ScrollBar::on_change_value(Gtk::ScrollType, double new_value)
{
    // Whole steps at once, without the sliding animation between them.
    move_to(new_value);
    // Returning true stops GTK from moving the value itself.
    return true;
}

bool ScrollBar::on_key_press_event(GdkEventKey* event)
{
    const auto range = get_adjustment();
    const double value = range->get_value();
    switch (event->keyval) {
    case GDK_KEY_Left: case GDK_KEY_KP_Left: case GDK_KEY_Up: case GDK_KEY_KP_Up:
        move_to(value - range->get_step_increment());
        return true;
    case GDK_KEY_Right: case GDK_KEY_KP_Right: case GDK_KEY_Down: case GDK_KEY_KP_Down:
        move_to(value + range->get_step_increment());
        return true;
    case GDK_KEY_Page_Up: case GDK_KEY_KP_Page_Up:
        move_to(value - range->get_page_increment());
        return true;
    case GDK_KEY_Page_Down: case GDK_KEY_KP_Page_Down:
        move_to(value + range->get_page_increment());
        return true;
    case GDK_KEY_Home: case GDK_KEY_KP_Home:
        move_to(range->get_lower());
        return true;
    case GDK_KEY_End: case GDK_KEY_KP_End:
        // Asking for upper lands on upper minus the page size, through the clamp.
        move_to(range->get_upper());
        return true;
    default:
        return Gtk::Scrollbar::on_key_press_event(event);
    }
}

bool ScrollBar::on_button_press_event(GdkEventButton* event)
{
    // A double click is two clicks, each already seen as a press.
    if (event->type != GDK_BUTTON_PRESS || pressed_ != Part::none)
        return true;
    // Only the first and second buttons start a press.
    if (event->button != 1 && event->button != 2)
        return true;
    if (get_focus_on_click() && !has_focus())
        grab_focus();
    const Part part = part_at(event->x);
    pressed_ = part;
    button_ = event->button;
    pointer_x_ = event->x;
    if (part == Part::thumb) {
        drag_x_ = event->x;
        // The drag measures later motion from this point and value.
        drag_value_ = get_adjustment()->get_value();
        return true;
    }
    if (part == Part::back)
        direction_ = -1;
    else if (part == Part::forward)
        direction_ = 1;
    else {
        int thumb_start = 0, thumb_end = 0;
        get_slider_range(thumb_start, thumb_end);
        // In the track, the thumb moves toward the pointer.
        direction_ = event->x < thumb_start ? -1 : 1;
    }
    // The first step happens at once. The delay timer is armed only if the press is still on after
    // it.
    if (step())
        repeat_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &ScrollBar::start_repeating), repeat_delay_ms);
    return true;
}

bool ScrollBar::start_repeating()
{
    // Returning false ends this one-shot delay timeout, and repeat_ then holds the interval timer.
    // If the press ended meanwhile, nothing repeats.
    if (pressed_ != Part::none)
        repeat_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &ScrollBar::step), repeat_interval_ms);
    return false;
}

bool ScrollBar::step()
{
    const Part kept = pressed_;
    // The press moves the thumb only while the pointer stays where it was
    // pressed: on its arrow button, or in the track beyond the thumb.
    bool moves = part_at(pointer_x_) == kept;
    if (kept == Part::track) {
        int thumb_start = 0, thumb_end = 0;
        get_slider_range(thumb_start, thumb_end);
        // A track press stops once the thumb reaches the pointer. With the thumb at 100 to 115 and
        // the pointer at 60 going back, it keeps moving while 60 is less than the thumb's start.
        moves = direction_ < 0 ? pointer_x_ < thumb_start : pointer_x_ >= thumb_end;
    }
    if (moves) {
        const auto range = get_adjustment();
        // The track moves a page at a time, and the arrow buttons move a step at a time.
        const double by = kept == Part::track ? range->get_page_increment() : range->get_step_increment();
        move_to(range->get_value() + direction_ * by);
    }
    // Moving may have opened a modal window, which ended the press.
    return pressed_ == kept && kept != Part::none;
}

bool ScrollBar::on_motion_notify_event(GdkEventMotion* event)
{
    pointer_x_ = event->x;
    if (pressed_ == Part::thumb) {
        const Gdk::Rectangle track = get_range_rect();
        int thumb_start = 0, thumb_end = 0;
        get_slider_range(thumb_start, thumb_end);
        // With a track of 200 pixels, a 15-pixel thumb, lower 0, upper 100 and page 10, the travel
        // is 185 and the span is 90, so dragging 37 pixels adds 18.
        const double travel = track.get_width() - (thumb_end - thumb_start);
        const auto range = get_adjustment();
        const double span = range->get_upper() - range->get_lower() - range->get_page_size();
        if (travel > 0)
            move_to(drag_value_ + (event->x - drag_x_) * span / travel);
    }
    return true;
}

bool ScrollBar::on_button_release_event(GdkEventButton* event)
{
    // A release of another button leaves the press going.
    if (event->button == button_)
        EndPress();
    return true;
}

void ScrollBar::EndPress()
{
    pressed_ = Part::none;
    button_ = 0;
    repeat_.disconnect();
}

void ScrollBar::on_grab_notify(bool was_grabbed)
{
    // A modal window took the pointer and keyboard: the press is over.
    if (!was_grabbed)
        EndPress();
    Gtk::Scrollbar::on_grab_notify(was_grabbed);
}

void ScrollBar::on_unmap()
{
    // An unmapped bar gets no release, so the press and its repeat end here.
    EndPress();
    Gtk::Scrollbar::on_unmap();
}
