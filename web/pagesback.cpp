// The main window's side of the pages back after a crash: both tabs' pages
// are kept while the program runs, and those of a run that did not end
// properly are offered in the first tab's row.
#include <algorithm>

#include "engine/questions.h"
#include "web/web.h"

namespace {

// A change is on disk this long after the last write at most; the changes
// meanwhile go in one write.
constexpr gint64 write_gap_us = 2 * G_USEC_PER_SEC;
// The file is looked at once the home page has loaded, or has had this long.
constexpr unsigned longest_wait_ms = 5000;

}  // namespace

// A page that has committed or loaded, in either tab, changes what is kept.
void TForm1::connect_pages_back()
{
    for (Tab* tab : tabs_) {
        tab->view->signal_location_change().connect(sigc::hide(sigc::mem_fun(*this, &TForm1::pages_changed)));
        tab->view->signal_progress_change().connect(sigc::mem_fun(*this, &TForm1::pages_back_progress));
    }
}

void TForm1::open_pages_back_later()
{
    pages_back_waits_.push_back(Glib::signal_timeout().connect(
        sigc::bind_return(sigc::mem_fun(*this, &TForm1::open_pages_back), false), longest_wait_ms));
}

void TForm1::pages_back_progress(int progress, int)
{
    if (progress != -1)
        return;
    if (!pages_back_waits_.empty())
        open_pages_back();
    pages_changed();
}

// What an earlier run left is read on the file's own thread.
void TForm1::open_pages_back()
{
    for (auto& wait : pages_back_waits_)
        wait.disconnect();
    pages_back_waits_.clear();
    sigc::slot<void(const pagesback::Found&)> found = sigc::mem_fun(*this, &TForm1::pages_back_found);
    pages_back_.open([found](const pagesback::Found& what) { found(what); });
}

void TForm1::pages_back_found(const pagesback::Found& found)
{
    if (found.kind == pagesback::Found::Kind::left &&
        std::any_of(found.tabs.begin(), found.tabs.end(), [](const auto& tab) { return !tab.empty(); })) {
        pages_left_ = found.tabs;
        Tab1.Questions.AskOwn(questions::pages_back(sigc::mem_fun(*this, &TForm1::PagesBackAnswer)));
    }
    if (const std::string notice = pagesback::notice(found); !notice.empty())
        Tab1.ShowStatus(notice);
    // The file holds this run's pages from now on.
    pages_changed();
}

// Each tab goes back to its pages as to an address typed: its caption, and
// the address box for the tab on show, say where.
void TForm1::PagesBackAnswer(bool restore)
{
    const std::vector<pagesback::State> left = std::move(pages_left_);
    pages_left_.clear();
    if (!restore)
        return;
    for (std::size_t i = 0; i < tabs_.size() && i < left.size(); ++i) {
        Tab& tab = *tabs_[i];
        const std::string address = tab.view->RestoreSession(left[i]);
        if (address.empty())
            continue;
        tab.sheet.SetCaption(address);
        if (active_tab() == &tab)
            adr.set_text(tab.sheet.Caption());
    }
}

void TForm1::pages_changed()
{
    if (!pages_back_.kept() || pages_write_.connected())
        return;
    const gint64 wait_us = std::max<gint64>(0, pages_written_at_ + write_gap_us - g_get_monotonic_time());
    pages_write_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &TForm1::keep_pages),
                                                  static_cast<unsigned>(wait_us / 1000));
}

bool TForm1::keep_pages()
{
    pages_back_.keep({pages_of(Tab1), pages_of(Tab2)});
    pages_written_at_ = g_get_monotonic_time();
    return false;
}

// A tab with nothing but the empty page on show, and nowhere to go back or
// forward to, has nothing to give back: a run on the empty home page that
// ends badly offers nothing.
pagesback::State TForm1::pages_of(const Tab& tab) const
{
    if (tab.view->LocationURL() == "about:blank" && !tab.can_go_back && !tab.can_go_forward)
        return {};
    return tab.view->SessionState();
}
