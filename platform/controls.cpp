#include "platform/controls.h"

#include <gtk/gtk-a11y.h>

#include <algorithm>

void add_style(Gtk::Widget& widget, const std::string& css)
{
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(css);
    widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void set_font(Gtk::Widget& widget, int pixel_height, bool bold, const std::string& colour, bool underline)
{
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

void place(Gtk::Fixed& parent, Gtk::Widget& child, int left, int top, int width, int height)
{
    if (width > 0 || height > 0)
        child.set_size_request(width > 0 ? width : -1, height > 0 ? height : -1);
    // Edit boxes and buttons keep their designed height instead of the theme's.
    if (height > 0 && !dynamic_cast<Gtk::CheckButton*>(&child) &&
        (dynamic_cast<Gtk::Entry*>(&child) || dynamic_cast<Gtk::Button*>(&child)))
        add_style(child, "* { min-height: 0; padding-top: 1px; padding-bottom: 1px; }");
    parent.put(child, left, top);
}

Panel::Panel(const std::string& colour)
{
    if (!colour.empty())
        set_background(*this, colour);
    add(area_);
}

// ---- Clickable: its accessible, a push button with a "click" action ----

namespace {

struct ClickableAccessible {
    GtkContainerAccessible parent;
};
struct ClickableAccessibleClass {
    GtkContainerAccessibleClass parent_class;
};

GType clickable_accessible_get_type();

void clickable_accessible_initialize(AtkObject* object, gpointer data);

gpointer clickable_accessible_parent_class = nullptr;

void clickable_accessible_class_init(gpointer klass, gpointer)
{
    clickable_accessible_parent_class = g_type_class_peek_parent(klass);
    ATK_OBJECT_CLASS(klass)->initialize = clickable_accessible_initialize;
}

void clickable_accessible_initialize(AtkObject* object, gpointer data)
{
    ATK_OBJECT_CLASS(clickable_accessible_parent_class)->initialize(object, data);
    object->role = ATK_ROLE_PUSH_BUTTON;
}

Clickable* clickable_of(AtkAction* action)
{
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
    return widget ? dynamic_cast<Clickable*>(Glib::wrap(widget)) : nullptr;
}

gboolean clickable_do_action(AtkAction* action, gint i)
{
    Clickable* control = clickable_of(action);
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
    static GType type = [] {
        const GTypeInfo info = {sizeof(ClickableAccessibleClass), nullptr, nullptr, clickable_accessible_class_init,
                                nullptr, nullptr, sizeof(ClickableAccessible), 0, nullptr, nullptr};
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
    add_events(Gdk::KEY_PRESS_MASK);
}

bool Clickable::on_key_press_event(GdkEventKey* event)
{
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
    Gtk::EventBox::on_draw(cr);
    if (has_visible_focus())
        get_style_context()->render_focus(cr, 1, 1, get_allocated_width() - 2, get_allocated_height() - 2);
    return false;
}

// ---- Picture ----

Picture::Picture() : Glib::ObjectBase(Clickable::type_name)
{
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);
    add(image_);
}

void Picture::set_picture(const Glib::RefPtr<Gdk::Pixbuf>& pixbuf)
{
    image_.set(pixbuf);
}

bool Picture::on_button_press_event(GdkEventButton* event)
{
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
    if (event->x >= 0 && event->y >= 0 && event->x < alloc.get_width() && event->y < alloc.get_height())
        Click();
    return true;
}

bool Picture::on_motion_notify_event(GdkEventMotion*)
{
    mouse_move_.emit();
    return true;
}

ProgressBar::ProgressBar()
{
    update();
}

void ProgressBar::SetMin(int value)
{
    min_ = value;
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
    return connection_.connected();
}

TabSheet::TabSheet(const std::string& caption) : Gtk::Box(Gtk::ORIENTATION_VERTICAL), label_(caption)
{
    signal_map().connect([this] { show_.emit(); });
}

LinkLabel::LinkLabel(const std::string& text) : Glib::ObjectBase(Clickable::type_name), label_(text)
{
    add_events(Gdk::BUTTON_RELEASE_MASK);
    set_can_focus(true);
    add(label_);
    get_accessible()->set_role(Atk::ROLE_LINK);
}

void LinkLabel::on_realize()
{
    Gtk::EventBox::on_realize();
    get_window()->set_cursor(Gdk::Cursor::create(get_display(), "pointer"));
}

bool LinkLabel::on_button_release_event(GdkEventButton* event)
{
    if (event->button == 1)
        Click();
    return true;
}
