#include "web/tab.h"

#include <cstdint>

#include "platform/controls/style.h"

namespace {

constexpr int status_height = 25;
constexpr int progress_width = 150;
// The address line keeps some room beside a long status line.
constexpr int where_min_width = 220;

}  // namespace

Tab::Tab(const Controls& controls, KeptAnswers& kept)
    : sheet(controls.sheet), view(controls.view), Panel(controls.panel), Bar(controls.bar), back(controls.back),
      forward(controls.forward), Questions(kept)
{
}

// The view fills the page, above the bottom panel: the view's status line
// with the progress bar right of it. The row of questions waits at the top.
void Tab::Build()
{
    view->widget().set_vexpand(true);
    sheet.pack_start(view->widget(), Gtk::PACK_EXPAND_WIDGET);
    set_background(Panel, "black");
    Panel.set_size_request(-1, status_height);
    Bar.set_size_request(progress_width, status_height - 2);
    Bar.set_halign(Gtk::ALIGN_END);
    Bar.set_valign(Gtk::ALIGN_CENTER);
    Bar.set_margin_end(7);
    add_style(Bar, "trough, progress { min-height: 19px; }");
    // The view's status line, left of the bar: quiet, one line, cut to fit.
    StatusText.set_halign(Gtk::ALIGN_START);
    StatusText.set_ellipsize(Pango::ELLIPSIZE_END);
    StatusText.set_margin_start(8);
    StatusText.set_margin_end(8);
    set_font(StatusText, 11, false, "#d0d0d0");
    Row.pack_start(StatusText, Gtk::PACK_EXPAND_WIDGET);
    fit_bottom_panel(CancelDownload);
    CancelDownload.set_no_show_all(true);
    Row.pack_start(CancelDownload, Gtk::PACK_SHRINK);
    Row.pack_end(Bar, Gtk::PACK_SHRINK);
    build_where();
    Panel.add(Row);
    sheet.pack_end(Panel, Gtk::PACK_SHRINK);
    sheet.pack_start(Questions, Gtk::PACK_SHRINK);
    sheet.reorder_child(Questions, 0);
}

// Where the page is: the line and sign left of the status line, fed by the
// tab's own view, so that switching tabs shows the other tab's line with it.
void Tab::build_where()
{
    Where.set_size_request(where_min_width, -1);
    Row.pack_start(Where, Gtk::PACK_EXPAND_WIDGET);
    Row.reorder_child(Where, 0);
    // The status line takes only the room its text needs.
    Row.child_property_expand(StatusText) = false;
}

void Tab::Connect()
{
    WebView& shown = *view;
    shown.signal_status_text_change().connect(sigc::mem_fun(*this, &Tab::ShowStatus));
    shown.signal_download_progress().connect(sigc::mem_fun(*this, &Tab::ShowDownload));
    shown.signal_question().connect(sigc::mem_fun(Questions, &QuestionRow::Ask));
    shown.signal_question_taken_back().connect(sigc::mem_fun(Questions, &QuestionRow::TakeBack));
    shown.signal_page_gone().connect(sigc::mem_fun(Questions, &QuestionRow::PageGone));
    CancelDownload.signal_clicked().connect(sigc::mem_fun(*this, &Tab::CancelDownloadClick));
    connect_where();
    Questions.SetKeyboardRule(sigc::mem_fun(*this, &Tab::page_has_keyboard));
}

// A question takes the keyboard only from its own page on show: never from
// the address box or another control the user is in, nor in a tab out of
// sight.
bool Tab::page_has_keyboard()
{
    auto* window = dynamic_cast<Gtk::Window*>(sheet.get_toplevel());
    if (!window || !sheet.get_mapped())
        return false;
    Gtk::Widget* focus = window->get_focus();
    return !focus || focus == &view->widget() || focus->is_ancestor(view->widget()) || focus->is_ancestor(Questions);
}

void Tab::connect_where()
{
    WebView& shown = *view;
    shown.signal_location_change().connect(sigc::mem_fun(Where, &WhereAmILine::ShowAddress));
    shown.signal_link_hover().connect(sigc::mem_fun(Where, &WhereAmILine::ShowLink));
    shown.signal_security_change().connect(sigc::mem_fun(Where, &WhereAmILine::ShowSecurity));
}

void Tab::ShowCommandState(int command, int enable)
{
    const bool on = static_cast<std::int16_t>(enable) != 0;
    if (command == WebView::CSC_NAVIGATEFORWARD)
        forward.set_sensitive(can_go_forward = on);
    else if (command == WebView::CSC_NAVIGATEBACK)
        back.set_sensitive(can_go_back = on);
}

void Tab::ShowProgress(int progress, int progress_max)
{
    Bar.SetMax(progress_max);
    Bar.SetMin(0);
    Bar.SetPosition(progress);
}

// The whole text stays readable in the tooltip when the line is cut. Zrušit
// stands beside a line only while that line tells of a download that runs.
void Tab::ShowStatus(const std::string& text)
{
    StatusText.set_text(text);
    StatusText.set_tooltip_text(text);
    cancel_ = nullptr;
    CancelDownload.hide();
}

void Tab::ShowDownload(const std::string& text, const std::function<void()>& cancel)
{
    ShowStatus(text);
    cancel_ = cancel;
    CancelDownload.show();
}

void Tab::CancelDownloadClick()
{
    // The line that follows says the download is cancelled and takes the
    // button away.
    if (auto cancel = cancel_)
        cancel();
}

// Left of the status line.
FindBar& Tab::find_bar()
{
    if (!Finder) {
        Finder = std::make_unique<FindBar>(*view);
        Row.pack_start(*Finder, Gtk::PACK_SHRINK);
        Row.reorder_child(*Finder, 0);
    }
    return *Finder;
}
