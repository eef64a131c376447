#pragma once
// The left part of a tab's bottom panel: the sign of how the page came (a
// lock, "Nezabezpečeno", a broken lock), which a click explains, and the
// real address of the page on show, its registrable domain set apart, or
// while the pointer is on a link, where the link leads. The line is cut to
// fit, whole in its tooltip, read out as a status line, and copied by
// "Kopírovat adresu" in its context menu.
#include <gtkmm.h>

#include <string>

#include "engine/whereami.h"

class WhereAmILine : public Gtk::Box {
public:
    WhereAmILine();

    // The address of the page on show; empty for none.
    void ShowAddress(const std::string& uri);
    // The link under the pointer; empty when the pointer has left it.
    void ShowLink(const std::string& uri);
    void ShowSecurity(const whereami::Security& security);
    // What the line shows now: the link under the pointer, or else the address.
    const std::string& Shown() const { return link_.empty() ? address_ : link_; }
    void CopyAddress();

    Gtk::Button Sign;
    Gtk::Image SignPicture;
    // Managed: the toolkit keeps a popover among its window's own and takes
    // it down with the button it points at.
    Gtk::Popover& SignNote = *Gtk::make_managed<Gtk::Popover>(Sign);
    Gtk::Label SignText;
    Gtk::EventBox Line;
    Gtk::Box LineRow{Gtk::ORIENTATION_HORIZONTAL};
    // The host up to its registrable domain (cut at its start, so that the
    // domain stays), then the rest (cut at its end).
    Gtk::Label Host, Rest;
    Gtk::Menu LineMenu;
    Gtk::MenuItem CopyItem{"Kopírovat adresu"};

private:
    void show_line();
    bool line_pressed(GdkEventButton* event);
    std::string address_;
    std::string link_;
};
