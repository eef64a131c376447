#pragma once
#include <gtkmm.h>

#include <string>

// A panel: a box with its own background that children are placed in. Like
// a form's panel it can be made narrower than its controls reach: they are
// cut at its edge, and the window holding it can shrink past them.
class Panel : public Gtk::EventBox {
public:
    explicit Panel(const std::string& colour = {});
    Gtk::Fixed& area() { return area_; }

private:
    class Area : public Gtk::Fixed {
    protected:
        void get_preferred_width_vfunc(int& minimum, int& natural) const override;
    };
    Area area_;
};
