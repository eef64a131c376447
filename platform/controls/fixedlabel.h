#pragma once
#include <gtkmm.h>

// A label of a fixed, designed size: it takes that size (its size request)
// whatever its text needs, and text that does not fit is cut at its edges.
class FixedLabel : public Gtk::Label {
public:
    using Gtk::Label::Label;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void get_preferred_width_vfunc(int& minimum, int& natural) const override;
    void get_preferred_height_vfunc(int& minimum, int& natural) const override;
    void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
    void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
};
