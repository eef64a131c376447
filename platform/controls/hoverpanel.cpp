/*
 * An overlay whose accessible shows one child: whichever of its picture and hover picture is on
 * top. The accessible class overrides the child count and child lookup so that both report only
 * shown_picture(). When the hover picture is shown or hidden, swap_shown emits a remove and an add
 * on children-changed. Until set_pictures runs, both pointers are null and the panel reports no
 * children.
 */
#include "platform/controls/hoverpanel.h"

#include <gtk/gtk-a11y.h>

namespace {

struct HoverPanelAccessible {
    GtkContainerAccessible parent;
};
struct HoverPanelAccessibleClass {
    GtkContainerAccessibleClass parent_class;
};

HoverPanel* panel_of(AtkObject* object)
{
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
    return widget ? dynamic_cast<HoverPanel*>(Glib::wrap(widget)) : nullptr;
}

gint hover_panel_get_n_children(AtkObject* object)
{
    HoverPanel* panel = panel_of(object);
    return panel && panel->shown_picture() ? 1 : 0;
}

AtkObject* hover_panel_ref_child(AtkObject* object, gint i)
{
    HoverPanel* panel = panel_of(object);
    Gtk::Widget* shown = panel ? panel->shown_picture() : nullptr;
    if (i != 0 || !shown)
        return nullptr;
    // ref_child returns a new reference, hence the g_object_ref.
    return ATK_OBJECT(g_object_ref(shown->get_accessible()->gobj()));
}

void hover_panel_accessible_class_init(gpointer klass, gpointer)
{
    ATK_OBJECT_CLASS(klass)->get_n_children = hover_panel_get_n_children;
    ATK_OBJECT_CLASS(klass)->ref_child = hover_panel_ref_child;
}

GType hover_panel_accessible_get_type()
{
    static GType type = [] {
        const GTypeInfo info = {sizeof(HoverPanelAccessibleClass), nullptr, nullptr, hover_panel_accessible_class_init,
                                nullptr, nullptr, sizeof(HoverPanelAccessible), 0, nullptr, nullptr};
        return g_type_register_static(GTK_TYPE_CONTAINER_ACCESSIBLE, "KormoHoverPanelAccessible", &info,
                                      GTypeFlags(0));
    }();
    return type;
}

}  // namespace

// The type name gives the panel a class of its own, so setting its accessible type does not change
// every Gtk::Overlay.
HoverPanel::HoverPanel() : Glib::ObjectBase("KormoHoverPanel")
{
    // Set on the panel's own class before anything asks for the accessible.
    gtk_widget_class_set_accessible_type(GTK_WIDGET_GET_CLASS(gobj()), hover_panel_accessible_get_type());
}

void HoverPanel::set_pictures(Gtk::Widget& picture, Gtk::Widget& hover)
{
    picture_ = &picture;
    hover_ = &hover;
    add(picture);
    add_overlay(hover);
    // Showing the hover picture puts it on top; hiding it puts the picture back on top.
    hover.signal_show().connect([this] { swap_shown(*picture_, *hover_); });
    hover.signal_hide().connect([this] { swap_shown(*hover_, *picture_); });
}

Gtk::Widget* HoverPanel::shown_picture()
{
    return hover_ && hover_->get_visible() ? hover_ : picture_;
}

void HoverPanel::swap_shown(Gtk::Widget& before, Gtk::Widget& after)
{
    AtkObject* self = get_accessible()->gobj();
    // Index 0, because the panel only ever reports one accessible child.
    g_signal_emit_by_name(self, "children-changed::remove", 0, before.get_accessible()->gobj());
    g_signal_emit_by_name(self, "children-changed::add", 0, after.get_accessible()->gobj());
}
