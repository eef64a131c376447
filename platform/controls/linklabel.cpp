#include "platform/controls/linklabel.h"

LinkLabel::LinkLabel(const std::string& text) : Glib::ObjectBase(Clickable::type_name), label_(text)
{
    set_can_focus(true);
    add(label_);
    get_accessible()->set_role(Atk::ROLE_LINK);
    // Read out by its own text: the label inside is not exposed on its own.
    get_accessible()->set_name(text);
}

void LinkLabel::on_realize()
{
    Gtk::EventBox::on_realize();
    get_window()->set_cursor(Gdk::Cursor::create(get_display(), "pointer"));
}
