/*
 * Gives a GTK event box button behaviour: a left-button press and release inside it, or Enter or
 * space with no modifier, runs Click, and a focus ring is drawn while focus is visible. Its
 * accessible is a container accessible type, registered once, with the push-button role and an ATK
 * action interface offering one "click" action. The action finds the widget again through
 * Glib::wrap and runs Click from an idle handler. The constructor sets the accessible type on the
 * widget's class, so it has to run before the accessible is first asked for.
 */
#include "platform/controls/clickable.h"

#include <gtk/gtk-a11y.h>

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

// Keeps the parent class so that initialize can chain up to it.
void clickable_accessible_class_init(gpointer klass, gpointer)
{
    clickable_accessible_parent_class = g_type_class_peek_parent(klass);
    ATK_OBJECT_CLASS(klass)->initialize = clickable_accessible_initialize;
}

void clickable_accessible_initialize(AtkObject* object, gpointer data)
{
    // Chains up first and sets the role afterwards, so the push-button role is what is left once
    // initialization ends.
    ATK_OBJECT_CLASS(clickable_accessible_parent_class)->initialize(object, data);
    object->role = ATK_ROLE_PUSH_BUTTON;
}

Clickable* clickable_of(AtkAction* action)
{
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
    // The cast yields null when the wrapper of the widget is not a Clickable.
    return widget ? dynamic_cast<Clickable*>(Glib::wrap(widget)) : nullptr;
}

gboolean clickable_do_action(AtkAction* action, gint i)
{
    Clickable* control = clickable_of(action);
    // Index 0 is the only action, and a disabled or hidden control reports failure.
    if (i != 0 || !control || !control->is_sensitive() || !control->is_visible())
        return FALSE;
    // From the event loop, not inside the request: a command that opens a
    // modal dialog would otherwise hold the assistive technology until the
    // dialog closes.
    GtkWidget* widget = GTK_WIDGET(g_object_ref(control->gobj()));
    // The reference taken above is dropped by g_object_unref when the idle source is removed, so
    // the widget stays alive until the handler has run.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
            // Sensitivity is checked again because it may have changed between the request and the
            // idle call.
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
    // The lambda runs once, on the first call, so the type is registered only once.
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
    // Every instance of this GType gets this accessible type, because it is stored on the class.
    gtk_widget_class_set_accessible_type(GTK_WIDGET_GET_CLASS(gobj()), clickable_accessible_get_type());
    // Without these masks the event box would not receive key or button events.
    add_events(Gdk::KEY_PRESS_MASK | Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
}

bool Clickable::on_key_press_event(GdkEventKey* event)
{
    // Only modifiers in the default accelerator mask count, so a lock key does not stop Enter.
    const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
        // With Ctrl or Shift held, the key goes on to the event box.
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

bool Clickable::on_button_press_event(GdkEventButton* event)
{
    // Double and triple press events do not set the flag. Every press is consumed, whatever its
    // button.
    if (event->button == 1 && event->type == GDK_BUTTON_PRESS)
        pressed_ = true;
    return true;
}

bool Clickable::on_button_release_event(GdkEventButton* event)
{
    if (event->button != 1 || !pressed_)
        return true;
    pressed_ = false;
    // The coordinates are relative to the widget, so a release outside it cancels the click: with
    // a width of 80, a release at x = 80 does nothing.
    if (event->x >= 0 && event->y >= 0 && event->x < get_allocated_width() && event->y < get_allocated_height())
        Click();
    return true;
}

bool Clickable::on_draw(const Cairo::RefPtr<Cairo::Context>& cr)
{
    Gtk::EventBox::on_draw(cr);
    if (has_visible_focus())
        get_style_context()->render_focus(cr, 1, 1, get_allocated_width() - 2, get_allocated_height() - 2);
    return false;
}
