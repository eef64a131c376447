// The main window's memory of the user's browsing: the pages its views show
// go into the history, which the address box offers back, each site's zoom
// is kept and given back to its pages, and "Vymazat historii" forgets.
#include "web/clearhistory.h"
#include "web/web.h"

void TForm1::connect_history()
{
    VymazatHistorii.signal_activate().connect(sigc::mem_fun(*this, &TForm1::VymazatHistoriiClick));
    for (Tab* tab : tabs_) {
        tab->view->signal_page_shown().connect([this, tab](const std::string& address) { page_shown(*tab, address); });
        tab->view->signal_title_change().connect(
            [this](const std::string& address, const std::string& title) { history_.titled(address, title); });
    }
}

// Once the home page has been asked for: reading the file must not hold up
// the first page of the run.
void TForm1::open_history_later()
{
    history_opening_ = Glib::signal_idle().connect(
        [this] {
            history_.open();
            return false;
        },
        Glib::PRIORITY_LOW);
}

// A site's page is shown at the zoom kept for the site, or at its own size.
void TForm1::page_shown(Tab& tab, const std::string& address)
{
    history_.visited(address);
    tab.view->SetZoomLevel(history_.zoom(address).value_or(1.0));
}

void TForm1::VymazatHistoriiClick()
{
    ClearHistoryDialog dialog(*this);
    const ClearHistoryDialog::Choice choice = dialog.Ask();
    if (!choice.clear)
        return;
    history_.clear_pages();
    if (choice.site_data) {
        history_.clear_zoom();
        WebBrowser1->ClearSiteData();
    }
}
