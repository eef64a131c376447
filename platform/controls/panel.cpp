/*
 * An event box with an optional background colour, holding a fixed area whose minimum width is
 * reported as zero.
 */
#include "platform/controls/panel.h"

#include "platform/controls/style.h"

Panel::Panel(const std::string& colour)
{
    if (!colour.empty())
        set_background(*this, colour);
    add(area_);
}

void Panel::Area::get_preferred_width_vfunc(int& minimum, int& natural) const
{
    Gtk::Fixed::get_preferred_width_vfunc(minimum, natural);
    // The natural width is kept, so the panel still asks for room for its children.
    minimum = 0;
}
