// Where each tab's page is: the line and sign left of the status line in the
// tab's bottom panel, fed by the tab's own view, so that switching tabs shows
// the other tab's line with it.
#include "web/web.h"

namespace {
// The line keeps some room beside a long status line.
constexpr int where_min_width = 220;
}  // namespace

void TForm1::build_where(Tab& tab)
{
    tab.where.set_size_request(where_min_width, -1);
    tab.row.pack_start(tab.where, Gtk::PACK_EXPAND_WIDGET);
    tab.row.reorder_child(tab.where, 0);
    // The status line takes only the room its text needs.
    tab.row.child_property_expand(tab.text) = false;
}

void TForm1::connect_where(Tab& tab)
{
    WebView& view = *tab.view;
    view.signal_location_change().connect(sigc::mem_fun(tab.where, &AddressLine::ShowAddress));
    view.signal_link_hover().connect(sigc::mem_fun(tab.where, &AddressLine::ShowLink));
    view.signal_security_change().connect(sigc::mem_fun(tab.where, &AddressLine::ShowSecurity));
}
