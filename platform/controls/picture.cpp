#include "platform/controls/picture.h"

namespace {
// Where the pointer was, on the screen, at the last move or button event any
// of the program's widgets had. Crossings do not count: they report where
// the pointer is going (the pictures note their arrivals once they have
// compared).
struct PointerSeen {
    bool known = false;
    double x = 0, y = 0;
    void note(double at_x, double at_y) { known = true, x = at_x, y = at_y; }
    bool at(double at_x, double at_y) const { return !known || (x == at_x && y == at_y); }
} pointer_seen;

gboolean note_pointer(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    double x = 0, y = 0;
    if (count > 1 && gdk_event_get_root_coords(static_cast<const GdkEvent*>(g_value_get_boxed(&values[1])), &x, &y))
        pointer_seen.note(x, y);
    return TRUE;
}

void watch_pointer()
{
    static bool watching = false;
    if (watching)
        return;
    watching = true;
    for (const char* signal : {"motion-notify-event", "button-press-event", "button-release-event"})
        g_signal_add_emission_hook(g_signal_lookup(signal, GTK_TYPE_WIDGET), 0, note_pointer, nullptr, nullptr);
}
}  // namespace

Picture::Picture() : Glib::ObjectBase(Clickable::type_name)
{
    add_events(Gdk::POINTER_MOTION_MASK | Gdk::ENTER_NOTIFY_MASK);
    add(image_);
    watch_pointer();
}

bool Picture::on_enter_notify_event(GdkEventCrossing* event)
{
    // Arriving is moving over the picture: GTK holds a lone last motion back
    // until the next event, so a move that stops here may be all there is.
    // A window or picture shown or hidden under a pointer that stays put (a
    // hover picture hiding after its click) brings no move, nor does an
    // arrival before the program has seen the pointer anywhere.
    if (event->mode == GDK_CROSSING_NORMAL && !pointer_seen.at(event->x_root, event->y_root))
        mouse_move_.emit();
    pointer_seen.note(event->x_root, event->y_root);
    return false;
}

void Picture::set_picture(const Glib::RefPtr<Gdk::Pixbuf>& pixbuf)
{
    image_.set(pixbuf);
}

bool Picture::on_motion_notify_event(GdkEventMotion*)
{
    mouse_move_.emit();
    return true;
}
