// The answers the user asked the main window's question rows to remember
// for a site: kept in the data folder, read once the home page has loaded
// (or when a question or the dialog wants them first), and listed with the
// saved logins in "Oprávnění webů", whose deletions reach the pages on show.
#include "web/web.h"

void TForm1::build_site_answers()
{
    NastavenMenu.append(OpravneniWebu);
}

// The first page does not share the disk with the file: it is read when
// the home page has loaded, in an idle moment after.
void TForm1::connect_site_answers()
{
    SiteAnswers& kept = folder_.site_answers();
    RunAnswers.remember_in(kept);
    OpravneniWebu.signal_activate().connect(sigc::mem_fun(*this, &TForm1::OpravneniWebuClick));
    tab_connections_.push_back(kept.signal_known().connect(sigc::mem_fun(*this, &TForm1::site_answers_known)));
    auto loaded = std::make_shared<sigc::connection>();
    *loaded = WebBrowser1->signal_progress_change().connect([this, loaded](int progress, int) {
        if (progress != -1)
            return;
        loaded->disconnect();
        tab_connections_.push_back(Glib::signal_idle().connect(
            [this] {
                folder_.site_answers().open();
                return false;
            },
            Glib::PRIORITY_LOW));
    });
    tab_connections_.push_back(*loaded);
}

// A file that could not be used as it was is told once, in the active
// tab's bottom panel.
void TForm1::site_answers_known()
{
    const std::string notice = SiteAnswers::notice(folder_.site_answers().checked());
    if (notice.empty() || std::exchange(site_answers_told_, true))
        return;
    if (Tab* tab = active_tab())
        tab->ShowStatus(notice);
}

void TForm1::OpravneniWebuClick()
{
    if (!PermissionsDialog)
        PermissionsDialog = std::make_unique<SitePermissionsDialog>(*this, folder_.site_answers(), [this] {
            for (Tab* tab : tabs_)
                tab->view->SavedLoginsChanged();
        });
    PermissionsDialog->Present();
}
