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
    history_.signal_zoom_known().connect(sigc::mem_fun(*this, &TForm1::zoom_known));
}

// The levels kept in the file are read a moment after it opens; the pages on
// show get theirs then.
void TForm1::zoom_known()
{
    for (Tab* tab : tabs_)
        if (auto level = history_.zoom(tab->view->LocationURL()))
            tab->view->SetZoomLevel(*level);
}

// The file is opened once the home page has loaded (or has had a few
// seconds for it), or when the user first types in the address box: the
// first page of the run is not to share the disk with it. Its visit waits
// until then, and its site's zoom is given to it once read. The favourites
// are read then too, unless the user asked for them before.
void TForm1::open_history_later()
{
    constexpr unsigned longest_wait_ms = 5000;
    history_.wait();
    history_connections_.push_back(WebBrowser1->signal_progress_change().connect([this](int progress, int) {
        if (progress == -1)
            open_history();
    }));
    history_connections_.push_back(
        Glib::signal_timeout().connect(
            [this] {
                open_history();
                return false;
            },
            longest_wait_ms));
}

void TForm1::open_history()
{
    for (auto& connection : history_connections_)
        connection.disconnect();
    history_connections_.push_back(Glib::signal_idle().connect(
        [this] {
            history_.open();
            favourites_.open();
            return false;
        },
        Glib::PRIORITY_LOW));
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
