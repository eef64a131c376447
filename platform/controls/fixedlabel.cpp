/*
 * Reports the label's size request as both its minimum and natural size in each dimension where
 * one is set, and otherwise falls back to Gtk::Label. The constant-size mode makes the
 * height-for-width and width-for-height queries ignore their given size and return the plain
 * answers.
 */
#include "platform/controls/fixedlabel.h"

Gtk::SizeRequestMode FixedLabel::get_request_mode_vfunc() const
{
    return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

void FixedLabel::get_preferred_width_vfunc(int& minimum, int& natural) const
{
    int width = 0, height = 0;
    // A dimension with no request is -1 and takes the label's own measure.
    get_size_request(width, height);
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
