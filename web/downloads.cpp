// The main window's downloads: what each tab's view downloads goes on the
// list of downloads in the data folder, and "Stažené soubory" shows it.
#include "platform/shell.h"
#include "web/web.h"

void TForm1::connect_downloads()
{
    StazeneSoubory1.signal_activate().connect(sigc::mem_fun(*this, &TForm1::StazeneSoubory1Click));
    for (Tab* tab : tabs_)
        tab->view->signal_download_started().connect(sigc::mem_fun(*this, &TForm1::download_started));
    downloads_.signal_notice().connect(sigc::mem_fun(*this, &TForm1::downloads_notice));
    // The earlier downloads are read once the home page has loaded, so that
    // the first page does not share the disk with them; a download, or the
    // window, opens the file sooner.
    open_downloads_ = WebBrowser1->signal_progress_change().connect([this](int progress, int) {
        if (progress != -1)
            return;
        open_downloads_.disconnect();
        open_downloads_ = Glib::signal_idle().connect(
            [this] {
                downloads_.open();
                return false;
            },
            Glib::PRIORITY_LOW);
    });
}

// The list hears the download's steps from the download itself: also those
// after its page or its view went. It outlives the views, as the data
// folder does.
void TForm1::download_started(const std::shared_ptr<WebView::Download>& started)
{
    DownloadList& list = downloads_;
    const std::int64_t id =
        list.add(started->name, started->folder, started->address, started->total, started->cancel);
    started->received.connect(
        [&list, id](std::uint64_t bytes, std::uint64_t total) { list.received(id, bytes, total); });
    started->ended.connect(
        [&list, id](download::End end, const std::string& reason, const std::string& name, std::uint64_t bytes) {
            list.ended(id, end, reason, name, bytes);
        });
}

// Told once, where the user looks: the active tab's bottom panel, and the
// window when it is open.
void TForm1::downloads_notice(const std::string& text)
{
    if (Tab* tab = active_tab())
        tab->ShowStatus(text);
    if (Downloads1)
        Downloads1->ShowNotice(text);
}

void TForm1::StazeneSoubory1Click()
{
    if (!Downloads1) {
        downloads_.open();
        Downloads1 = std::make_unique<DownloadsWindow>(downloads_, open_on_desktop);
        Downloads1->set_transient_for(*this);
        Downloads1->set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
    }
    Downloads1->present();
}
