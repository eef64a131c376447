#include "web/whereami.h"

#include "engine/pagetext.h"
#include "engine/shownaddress.h"
#include "platform/controls/style.h"

WhereAmILine::WhereAmILine() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL)
{
    fit_bottom_panel(Sign);
    Sign.set_image(SignPicture);
    Sign.set_always_show_image(true);
    Sign.set_no_show_all(true);
    Sign.signal_clicked().connect([this] { SignNote.popup(); });
    SignText.set_line_wrap(true);
    SignText.set_max_width_chars(60);
    SignText.set_xalign(0);
    SignText.set_selectable(true);
    SignText.set_margin_start(8);
    SignText.set_margin_end(8);
    SignText.set_margin_top(8);
    SignText.set_margin_bottom(8);
    SignText.show();
    SignNote.add(SignText);
    pack_start(Sign, Gtk::PACK_SHRINK);

    Host.set_ellipsize(Pango::ELLIPSIZE_START);
    Rest.set_ellipsize(Pango::ELLIPSIZE_END);
    Rest.set_xalign(0);
    for (Gtk::Label* part : {&Host, &Rest})
        set_font(*part, 11, false, "#9a9a9a");
    LineRow.pack_start(Host, Gtk::PACK_SHRINK);
    LineRow.pack_start(Rest, Gtk::PACK_EXPAND_WIDGET);
    Line.add(LineRow);
    Line.set_visible_window(false);
    Line.set_margin_start(4);
    // Tab reaches the line; a screen reader reads it as the status line it is.
    Line.set_can_focus(true);
    Line.get_accessible()->set_role(Atk::ROLE_STATUSBAR);
    Line.signal_button_press_event().connect(sigc::mem_fun(*this, &WhereAmILine::line_pressed), false);
    Line.signal_popup_menu().connect([this] {
        LineMenu.popup_at_widget(&Line, Gdk::GRAVITY_NORTH_WEST, Gdk::GRAVITY_SOUTH_WEST, nullptr);
        return true;
    });
    CopyItem.signal_activate().connect(sigc::mem_fun(*this, &WhereAmILine::CopyAddress));
    LineMenu.append(CopyItem);
    LineMenu.show_all();
    LineMenu.attach_to_widget(Line);
    pack_start(Line, Gtk::PACK_EXPAND_WIDGET);
}

void WhereAmILine::ShowAddress(const std::string& uri)
{
    address_ = uri;
    show_line();
}

void WhereAmILine::ShowLink(const std::string& uri)
{
    link_ = uri;
    show_line();
}

void WhereAmILine::ShowSecurity(const whereami::Security& security)
{
    static const char* const pictures[] = {"", "channel-secure-symbolic", "", "channel-insecure-symbolic"};
    const auto sign = static_cast<std::size_t>(security.sign);
    Sign.set_visible(security.sign != whereami::Sign::none);
    SignPicture.set_from_icon_name(pictures[sign], Gtk::ICON_SIZE_MENU);
    SignPicture.set_visible(*pictures[sign] != '\0');
    // The lock speaks for itself; the other signs say what they are.
    Sign.set_label(security.sign == whereami::Sign::secure ? "" : security.name);
    Sign.set_tooltip_text(security.name);
    Sign.get_accessible()->set_name(security.name);
    Sign.get_accessible()->set_description(security.explanation);
    SignText.set_text(security.explanation);
}

void WhereAmILine::CopyAddress()
{
    Gtk::Clipboard::get()->set_text(Shown());
}

// What the page chose (an address it moved to, a link) is shown as a page's
// text, its letters read, cut to its place: the tooltip and the screen
// reader get it whole up to that length. Copying takes the address itself.
void WhereAmILine::show_line()
{
    const std::string shown = pagetext::shown_text(shownaddress::shown(Shown()), pagetext::message_chars);
    whereami::AddressParts parts = whereami::address_parts(shown);
    whereami::AddressParts rest;
    std::swap(rest.after, parts.after);
    Host.set_markup(whereami::address_markup(parts));
    Rest.set_markup(whereami::address_markup(rest));
    Line.set_tooltip_text(shown);
    Line.get_accessible()->set_name(shown);
}

bool WhereAmILine::line_pressed(GdkEventButton* event)
{
    if (event->type != GDK_BUTTON_PRESS || event->button != 3)
        return false;
    LineMenu.popup_at_pointer(reinterpret_cast<GdkEvent*>(event));
    return true;
}
