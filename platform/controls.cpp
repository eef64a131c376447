/*
 * Builds and styles the window's small controls. place() puts widgets in a fixed container and
 * marks text controls for a later fitting pass (fit_texts) that shrinks their fonts to the
 * designed size. Clickable gives an event box a push-button accessible with one "click" action,
 * plus Enter and space activation; Picture and LinkLabel turn a left press and release over them
 * into the same Click(). ScrollBar moves its value itself in whole steps, keeping its own press
 * state and repeat timers, which EndPress clears on release, grab loss or unmap. ProgressBar keeps
 * min ≤ position ≤ max, Timer wraps one timeout connection, and TabSheet caps its tab width.
 */
#include "platform/controls.h"

#include <gtk/gtk-a11y.h>

#include <algorithm>
#include <cmath>

void add_style(Gtk::Widget& widget, const std::string& css)
{
    // Each call makes its own provider and earlier ones stay on the widget, so the font-size rule
    // fit_text adds sits on top of the one set_font gave.
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(css);
    widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void set_font(Gtk::Widget& widget, int pixel_height, bool bold, const std::string& colour, bool underline)
{
    // The height goes straight into CSS pixels: 11 gives "font-size: 11px;".
    std::string css = "* { font-family: Tahoma, sans-serif; font-size: " + std::to_string(pixel_height) + "px;";
    if (bold)
        css += " font-weight: bold;";
    if (!colour.empty())
        css += " color: " + colour + ";";
    if (underline)
        css += " text-decoration-line: underline;";
    css += " }";
    add_style(widget, css);
}

void set_background(Gtk::Widget& widget, const std::string& colour)
{
    add_style(widget, "* { background-color: " + colour + "; background-image: none; }");
}

namespace {
// Marks the widgets place() chose for fitting; the stored pointer is the widget itself, and only
// whether it is non-null is read.
const Glib::Quark fitted_text("kormo-fitted-text");

// The text label of a control whose text is fitted, or null.
Gtk::Label* text_label(Gtk::Widget& control)
{
    // A FixedLabel is its own text label, so the control and the label are then the same object.
    if (auto* label = dynamic_cast<FixedLabel*>(&control))
        return label;
    // Tested before Gtk::Button because a check button derives from Button; without this, check
    // buttons would be fitted too.
    if (dynamic_cast<Gtk::CheckButton*>(&control))
        return nullptr;
    // Only a button whose direct child is a label counts; one holding an image or a box gets null.
    if (auto* button = dynamic_cast<Gtk::Button*>(&control))
        return dynamic_cast<Gtk::Label*>(button->get_child());
    return nullptr;
}

// The label's font size in pixels.
double font_pixels(Gtk::Label& label)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const Pango::FontDescription font = label.get_style_context()->get_font();
    G_GNUC_END_IGNORE_DEPRECATIONS
    const double size = static_cast<double>(font.get_size()) / PANGO_SCALE;
    // A size that is not absolute is in points; at 96 dpi a 9 pt font gives 9 × 96 / 72 = 12 px.
    return font.get_size_is_absolute() ? size : size * 96.0 / 72.0;
}

// The size of the label's text in a font of the given pixel size.
void text_size(Gtk::Label& label, double pixels, int& width, int& height)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    Pango::FontDescription font = label.get_style_context()->get_font();
    G_GNUC_END_IGNORE_DEPRECATIONS
    font.set_absolute_size(pixels * PANGO_SCALE);
    auto layout = label.create_pango_layout(label.get_text());
    layout->set_font_description(font);
    layout->get_pixel_size(width, height);
}

void fit_text(Gtk::Widget& control)
{
    Gtk::Label* label = text_label(control);
    int width = 0, height = 0;
    // The size request is the designed size place() set; a control lacking either dimension is
    // left alone.
    control.get_size_request(width, height);
    if (!label || width <= 0 || height <= 0)
        return;
    const double pixels = font_pixels(*label);
    int text_width = 0, text_height = 0;
    text_size(*label, pixels, text_width, text_height);
    // What the control adds around its text (a button's frame and padding).
    int extra_width = 0, extra_height = 0;
    // Only for a button: its natural size minus its text size gives the frame and padding. A
    // FixedLabel reports its size request as its preferred size, so measuring it would give
    // nonsense, and its extra stays 0.
    if (&control != label) {
        int minimum = 0, natural = 0;
        control.get_preferred_width(minimum, natural);
        extra_width = std::max(0, natural - text_width);
        control.get_preferred_height(minimum, natural);
        extra_height = std::max(0, natural - text_height);
    }
    const auto fits = [&](double size) {
        int w = 0, h = 0;
        text_size(*label, size, w, h);
        return w + extra_width <= width && h + extra_height <= height;
    };
    if (fits(pixels))
        return;
    // A little smaller at most; the text stays readable.
    const double smallest = std::ceil(pixels * 3 / 4);
    double size = std::floor(pixels) - 1;
    while (size > smallest && !fits(size))
        --size;
    // Written even when the smallest size still does not fit, and on the label rather than the
    // button, so the frame keeps its own font.
    add_style(*label, "* { font-size: " + std::to_string(static_cast<int>(size)) + "px; }");
    // Only a button's label is ellipsized; a FixedLabel already cuts its text at the edges of its
    // size request.
    if (!fits(size) && label != &control) {
        label->set_ellipsize(Pango::ELLIPSIZE_END);
        control.set_tooltip_text(label->get_text());
    }
}

void fit_all(Gtk::Widget& widget)
{
    if (widget.get_data(fitted_text))
        fit_text(widget);
    // Recurses through the children each container reports, so labels deep in panels and boxes are
    // reached from the window.
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
        container->foreach([](Gtk::Widget& child) { fit_all(child); });
}
}  // namespace

void place(Gtk::Fixed& parent, Gtk::Widget& child, int left, int top, int width, int height)
{
    // -1 leaves that dimension unset: place(p, w, 10, 10, 80, 0) requests a width of 80 and takes
    // the theme's height.
    if (width > 0 || height > 0)
        child.set_size_request(width > 0 ? width : -1, height > 0 ? height : -1);
    // Edit boxes and buttons keep their designed height instead of the theme's,
    // buttons their designed width too, with a narrow frame as designed.
    if (auto* check = dynamic_cast<Gtk::CheckButton*>(&child); check && height > 0)
        add_style(child, "* { min-height: 0; padding: 0; } check { min-width: 13px; min-height: 13px; margin: 0 4px 0 0; }");
    else if (height > 0 && dynamic_cast<Gtk::Entry*>(&child))
        add_style(child, "* { min-height: 0; padding-top: 1px; padding-bottom: 1px; }");
    else if (height > 0 && dynamic_cast<Gtk::Button*>(&child))
        add_style(child, "* { min-height: 0; padding: 1px 2px; }");
    // Both dimensions are required, matching fit_text's own early return.
    if (width > 0 && height > 0 && text_label(child))
        child.set_data(fitted_text, &child);
    parent.put(child, left, top);
}

void fit_texts(Gtk::Widget& window)
{
    fit_all(window);
}

// Constant size: the height never depends on the width, so the for-width and for-height queries
// below simply forward.
Gtk::SizeRequestMode FixedLabel::get_request_mode_vfunc() const
{
    return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

void FixedLabel::get_preferred_width_vfunc(int& minimum, int& natural) const
{
    int width = 0, height = 0;
    get_size_request(width, height);
    // A request of -1 means none was set, and the label then measures its text; 0 is kept as a
    // width of 0.
    if (width >= 0)
        minimum = natural = width;
    else
        Gtk::Label::get_preferred_width_vfunc(minimum, natural);
}

void FixedLabel::get_preferred_height_vfunc(int& minimum, int& natural) const
{
    int width = 0, height = 0;
    get_size_request(width, height);
    if (height >= 0)
        minimum = natural = height;
    else
        Gtk::Label::get_preferred_height_vfunc(minimum, natural);
}

void FixedLabel::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const
{
    get_preferred_height_vfunc(minimum, natural);
}

void FixedLabel::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const
{
    get_preferred_width_vfunc(minimum, natural);
}

Panel::Panel(const std::string& colour)
{
    // With an empty colour the theme's background stays.
    if (!colour.empty())
        set_background(*this, colour);
    add(area_);
}

// ---- Clickable: its accessible, a push button with a "click" action ----

namespace {

struct ClickableAccessible {
    // The parent structure must come first for GObject's instance and class layout.
    GtkContainerAccessible parent;
};
struct ClickableAccessibleClass {
    GtkContainerAccessibleClass parent_class;
};

GType clickable_accessible_get_type();

void clickable_accessible_initialize(AtkObject* object, gpointer data);

// Set once in class_init and used to chain initialize up to the container accessible.
gpointer clickable_accessible_parent_class = nullptr;

void clickable_accessible_class_init(gpointer klass, gpointer)
{
    clickable_accessible_parent_class = g_type_class_peek_parent(klass);
    ATK_OBJECT_CLASS(klass)->initialize = clickable_accessible_initialize;
}

void clickable_accessible_initialize(AtkObject* object, gpointer data)
{
    // The role is assigned after chaining up, so whatever the parent's initialize set is replaced.
    ATK_OBJECT_CLASS(clickable_accessible_parent_class)->initialize(object, data);
    object->role = ATK_ROLE_PUSH_BUTTON;
}

Clickable* clickable_of(AtkAction* action)
{
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
    // The dynamic_cast gives null for any widget that is not a Clickable.
    return widget ? dynamic_cast<Clickable*>(Glib::wrap(widget)) : nullptr;
}

gboolean clickable_do_action(AtkAction* action, gint i)
{
    Clickable* control = clickable_of(action);
    // Only action 0 exists; an insensitive or hidden control refuses, and FALSE reports that to
    // the caller.
    if (i != 0 || !control || !control->is_sensitive() || !control->is_visible())
        return FALSE;
    // From the event loop, not inside the request: a command that opens a
    // modal dialog would otherwise hold the assistive technology until the
    // dialog closes.
    GtkWidget* widget = GTK_WIDGET(g_object_ref(control->gobj()));
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
            if (auto* c = dynamic_cast<Clickable*>(Glib::wrap(GTK_WIDGET(data))); c && c->is_sensitive())
                c->Click();
            return G_SOURCE_REMOVE;
        },
        widget, g_object_unref);
    return TRUE;
}

gint clickable_get_n_actions(AtkAction*)
{
    return 1;
}

const gchar* clickable_get_action_name(AtkAction*, gint i)
{
    // Any index but 0 has no name, matching the single action get_n_actions reports.
    return i == 0 ? "click" : nullptr;
}

void clickable_action_init(gpointer iface, gpointer)
{
    auto* action = static_cast<AtkActionIface*>(iface);
    action->do_action = clickable_do_action;
    action->get_n_actions = clickable_get_n_actions;
    action->get_name = clickable_get_action_name;
}

GType clickable_accessible_get_type()
{
    // A function-local static, so the type is registered once, on the first call, and later calls
    // return it.
    static GType type = [] {
        const GTypeInfo info = {sizeof(ClickableAccessibleClass), nullptr, nullptr, clickable_accessible_class_init,
                                nullptr, nullptr, sizeof(ClickableAccessible), 0, nullptr, nullptr};
        // Derives from the container accessible because an event box is a container.
        GType t = g_type_register_static(GTK_TYPE_CONTAINER_ACCESSIBLE, "KormoClickableAccessible", &info,
                                         GTypeFlags(0));
        const GInterfaceInfo action = {clickable_action_init, nullptr, nullptr};
        g_type_add_interface_static(t, ATK_TYPE_ACTION, &action);
        return t;
    }();
    return type;
}

}  // namespace

Clickable::Clickable()
{
    // The accessible type is set on the class, which must be the control's
    // own and not every event box's: each derived class names the type
    // (Glib::ObjectBase(type_name)). Set before anything asks for the
    // accessible.
    g_return_if_fail(G_OBJECT_TYPE(gobj()) != GTK_TYPE_EVENT_BOX);
    gtk_widget_class_set_accessible_type(GTK_WIDGET_GET_CLASS(gobj()), clickable_accessible_get_type());
    // Without key events the event box never sees Enter or the space bar.
    add_events(Gdk::KEY_PRESS_MASK);
}

bool Clickable::on_key_press_event(GdkEventKey* event)
{
    // The default modifier mask leaves out lock keys, so Enter with Num Lock on still clicks while
    // Ctrl+Enter goes to the base handler.
    const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
        if (modifiers == 0) {
            Click();
            return true;
        }
        break;
    default:
        break;
    }
    return Gtk::EventBox::on_key_press_event(event);
}

bool Clickable::on_draw(const Cairo::RefPtr<Cairo::Context>& cr)
{
    // Children are drawn first, then the focus ring 1 px inside the edge, on top of them.
    Gtk::EventBox::on_draw(cr);
    if (has_visible_focus())
        get_style_context()->render_focus(cr, 1, 1, get_allocated_width() - 2, get_allocated_height() - 2);
    return false;
}

// ---- Picture ----

void Panel::Area::get_preferred_width_vfunc(int& minimum, int& natural) const
{
    Gtk::Fixed::get_preferred_width_vfunc(minimum, natural);
    // Only the natural width reports how far the children reach; a minimum of 0 lets the panel be
    // made narrower, clipping them.
    minimum = 0;
}

namespace {
// Where the pointer was, on the screen, at the last move or button event any
// of the program's widgets had. Crossings do not count: they report where
// the pointer is going (the pictures note their arrivals once they have
// compared).
struct PointerSeen {
    bool known = false;
    double x = 0, y = 0;
    void note(double at_x, double at_y) { known = true, x = at_x, y = at_y; }
    // True while no position is known yet, so an arrival then never counts as a move.
    bool at(double at_x, double at_y) const { return !known || (x == at_x && y == at_y); }
} pointer_seen;

gboolean note_pointer(GSignalInvocationHint*, guint count, const GValue* values, gpointer)
{
    double x = 0, y = 0;
    // For these signals values[0] is the widget and values[1] the event; root coordinates make
    // positions comparable across widgets and with a crossing's x_root.
    if (count > 1 && gdk_event_get_root_coords(static_cast<const GdkEvent*>(g_value_get_boxed(&values[1])), &x, &y))
        pointer_seen.note(x, y);
    // Returning TRUE keeps the hook installed for later emissions.
    return TRUE;
}

void watch_pointer()
{
    // Emission hooks are global to the signal, so a hook per picture would note every event once
    // for each picture.
    static bool watching = false;
    if (watching)
        return;
    watching = true;
    for (const char* signal : {"motion-notify-event", "button-press-event", "button-release-event"})
        g_signal_add_emission_hook(g_signal_lookup(signal, GTK_TYPE_WIDGET), 0, note_pointer, nullptr, nullptr);
}
}  // namespace

// Naming its own type gives Picture a class of its own, so the accessible type Clickable sets does
// not reach plain event boxes.
Picture::Picture() : Glib::ObjectBase(Clickable::type_name)
{
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK |
               Gdk::ENTER_NOTIFY_MASK);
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
    // Noted after the comparison, so a second crossing at the same spot does not count as a move.
    pointer_seen.note(event->x_root, event->y_root);
    return false;
}

void Picture::set_picture(const Glib::RefPtr<Gdk::Pixbuf>& pixbuf)
{
    image_.set(pixbuf);
}

bool Picture::on_button_press_event(GdkEventButton* event)
{
    // Only the single-press event arms the click; the double-press event GTK adds after a second
    // press is ignored. Returning true keeps the press from reaching the parents.
    if (event->button == 1 && event->type == GDK_BUTTON_PRESS)
        pressed_ = true;
    return true;
}

bool Picture::on_button_release_event(GdkEventButton* event)
{
    if (event->button != 1 || !pressed_)
        return true;
    pressed_ = false;
    const auto alloc = get_allocation();
    // Coordinates are relative to the picture; a release outside its allocation means the pointer
    // was dragged off, and no click follows.
    if (event->x >= 0 && event->y >= 0 && event->x < alloc.get_width() && event->y < alloc.get_height())
        Click();
    return true;
}

bool Picture::on_motion_notify_event(GdkEventMotion*)
{
    mouse_move_.emit();
    return true;
}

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
    // The range rectangle is the trough between the two arrow buttons, so x before it is the back
    // arrow and x after it the forward one.
    const Gdk::Rectangle track = get_range_rect();
    if (x < track.get_x())
        return Part::back;
    if (x >= track.get_x() + track.get_width())
        return Part::forward;
    int thumb_start = 0, thumb_end = 0;
    // gtkmm declares get_slider_range non-const, hence the cast.
    const_cast<ScrollBar*>(this)->get_slider_range(thumb_start, thumb_end);
    return x >= thumb_start && x < thumb_end ? Part::thumb : Part::track;
}

void ScrollBar::move_to(double value)
{
    const auto range = get_adjustment();
    // Rounds to a whole step, then clamps to the last value a page can start at: with lower 0,
    // upper 100 and page 10, a value of 95.6 rounds to 96 and becomes 90.
    range->set_value(std::clamp(std::round(value), range->get_lower(), range->get_upper() - range->get_page_size()));
}

bool ScrollBar::on_change_value(Gtk::ScrollType, double new_value)
{
    // Whole steps at once, without the sliding animation between them.
    move_to(new_value);
    // True means handled, so GTK's own change and animation do not run.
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
        // Passing upper is enough, since move_to clamps it to upper minus the page size.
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
    if (event->button != 1 && event->button != 2)
        return true;
    // The default press handler does not run, so focus-on-click is done here.
    if (get_focus_on_click() && !has_focus())
        grab_focus();
    const Part part = part_at(event->x);
    pressed_ = part;
    button_ = event->button;
    pointer_x_ = event->x;
    if (part == Part::thumb) {
        drag_x_ = event->x;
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
        // A press in the track moves toward the pointer: before the thumb back, after it forward.
        direction_ = event->x < thumb_start ? -1 : 1;
    }
    // The first step happens at once; the repeat starts only if the press survived it, first after
    // 400 ms.
    if (step())
        repeat_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &ScrollBar::start_repeating), repeat_delay_ms);
    return true;
}

bool ScrollBar::start_repeating()
{
    // The 50 ms repeat replaces the delay timer in repeat_, and returning false removes that
    // one-shot delay source.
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
        // In the track the press moves only while the thumb has not reached the pointer: going
        // back with the pointer at 100 and the thumb at 120 to 135, steps continue until
        // thumb_start is at or before 100. The timer runs on, so moving the pointer resumes
        // stepping.
        moves = direction_ < 0 ? pointer_x_ < thumb_start : pointer_x_ >= thumb_end;
    }
    if (moves) {
        const auto range = get_adjustment();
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
        // Pixels the thumb can travel against the values it can take: with travel 200 and span
        // 100, a 40 px drag moves the value by 20.
        const double travel = track.get_width() - (thumb_end - thumb_start);
        const auto range = get_adjustment();
        const double span = range->get_upper() - range->get_lower() - range->get_page_size();
        // Travel is 0 when the thumb fills the track; the division is then skipped.
        if (travel > 0)
            move_to(drag_value_ + (event->x - drag_x_) * span / travel);
    }
    return true;
}

bool ScrollBar::on_button_release_event(GdkEventButton* event)
{
    // Only the button that started the press ends it.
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

ProgressBar::ProgressBar()
{
    update();
}

void ProgressBar::get_preferred_width_vfunc(int& minimum, int& natural) const
{
    // Both sizes are 0, so the width comes only from the size request.
    minimum = natural = 0;
}

void ProgressBar::SetMin(int value)
{
    min_ = value;
    // Raising the minimum past the maximum drags the maximum along: min 0 and max 100 with
    // SetMin(150) give 150 and 150, and update() clamps the position to 150.
    max_ = std::max(max_, min_);
    update();
}

void ProgressBar::SetMax(int value)
{
    max_ = value;
    min_ = std::min(min_, max_);
    update();
}

void ProgressBar::SetPosition(int value)
{
    position_ = value;
    update();
}

void ProgressBar::update()
{
    position_ = std::clamp(position_, min_, max_);
    const double span = max_ - min_;
    // An empty range shows an empty bar instead of dividing by zero.
    set_fraction(span > 0 ? (position_ - min_) / span : 0.0);
}

Timer::Timer(unsigned interval_ms, bool enabled) : interval_(interval_ms)
{
    SetEnabled(enabled);
}

Timer::~Timer()
{
    connection_.disconnect();
}

void Timer::SetEnabled(bool on)
{
    // Enabled() is whether the connection is live, so enabling twice does not add a second
    // timeout.
    if (on == Enabled())
        return;
    if (on)
        connection_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &Timer::fire), interval_);
    else
        connection_.disconnect();
}

bool Timer::fire()
{
    timer_.emit();
    // A handler that calls SetEnabled(false) disconnects connection_, and returning false then
    // ends this source as well.
    return connection_.connected();
}

TabSheet::TabSheet(const std::string& caption) : Gtk::Box(Gtk::ORIENTATION_VERTICAL)
{
    label_.set_ellipsize(Pango::ELLIPSIZE_END);
    label_.set_max_width_chars(caption_chars);
    SetCaption(caption);
    // A notebook maps a page when it becomes visible, so the map signal carries both the first
    // showing and each switch to the page.
    signal_map().connect([this] { show_.emit(); });
}

void TabSheet::SetCaption(const std::string& caption)
{
    label_.set_text(caption);
    // Glib::ustring counts characters, not bytes; a 55-character caption gets a width of 40
    // characters and its whole text as the tooltip.
    const int chars = static_cast<int>(label_.get_text().size());
    // The page control gives a tab what its label needs at least: that is
    // the caption up to the limit, and no more.
    label_.set_width_chars(std::min(chars, caption_chars));
    // An empty tooltip clears one left from an earlier, longer caption.
    label_.set_tooltip_text(chars > caption_chars ? label_.get_text() : Glib::ustring());
}

LinkLabel::LinkLabel(const std::string& text) : Glib::ObjectBase(Clickable::type_name), label_(text)
{
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
    set_can_focus(true);
    add(label_);
    // Replaces the push-button role the class's accessible would otherwise report.
    get_accessible()->set_role(Atk::ROLE_LINK);
}

void LinkLabel::on_realize()
{
    Gtk::EventBox::on_realize();
    // The cursor needs the widget's GdkWindow, which exists only once it is realized.
    get_window()->set_cursor(Gdk::Cursor::create(get_display(), "pointer"));
}

bool LinkLabel::on_button_press_event(GdkEventButton* event)
{
    if (event->button == 1 && event->type == GDK_BUTTON_PRESS)
        pressed_ = true;
    return true;
}

bool LinkLabel::on_button_release_event(GdkEventButton* event)
{
    if (event->button != 1 || !pressed_)
        return true;
    pressed_ = false;
    // A release outside the allocation means the pointer left before letting go, and the click is
    // cancelled.
    if (event->x >= 0 && event->y >= 0 && event->x < get_allocated_width() && event->y < get_allocated_height())
        Click();
    return true;
}
