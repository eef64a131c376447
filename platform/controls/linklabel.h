#pragma once
#include <gtkmm.h>

#include <string>

#include "platform/controls/clickable.h"

// A clickable label (for a web address): hand pointer over it, a link to
// assistive technologies, in the Tab order.
class LinkLabel : public Clickable {
public:
    explicit LinkLabel(const std::string& text);
    Gtk::Label& label() { return label_; }

protected:
    void on_realize() override;

private:
    Gtk::Label label_;
};
