#include "web/web.h"

#include <cstdint>

#include "aboutbox/about.h"
#include "settingsfile/settingkeys.h"
#include "settingsfile/settings.h"
#include "app/windowset.h"
#include "frstx/frst.h"
#include "platform/controls/style.h"
#include "setbox/setbox.h"
#include "varrx/varr.h"

namespace {

constexpr int status_height = 25;
constexpr int progress_width = 150;

}  // namespace

TForm1::TForm1(const WebViewFactory& views, std::string settings_path, const std::string& history_path)
    : Form({.caption = "KormoLENS", .client_width = 691, .client_height = 594, .position = Gdk::Point(320, 50)}),
      settings_path_(std::move(settings_path)), history_(history_path)
{
    build_menu();
    build_toolbar();
    build_tabs(views);
    add(layout);
    layout.show_all();
    // Initial state the layout gives beyond "everything shown".
    hide_hovers();
    Panel9.hide();
    Panel10.hide();
    back2.set_sensitive(false);
    connect_handlers();
    connect_shortcuts();
    connect_history();
    int menu_height = 0, natural = 0;
    MainMenu1.get_preferred_height(menu_height, natural);
    set_default_size(691, 594 + natural);
}

TForm1::~TForm1()
{
    // Taking the tabs down switches pages; no handler may run on a window
    // that is half destroyed.
    for (auto& connection : tab_connections_)
        connection.disconnect();
    for (auto& connection : history_connections_)
        connection.disconnect();
    // The window's own GdkWindows go first: the toolkit forgets a popover's
    // window (the sign's note) only when the whole window is unrealized, not
    // when the popover goes with its tab.
    unrealize();
    // The pages go before their tab labels, which the sheets own.
    while (PageControl1.get_n_pages() > 0)
        PageControl1.remove_page(-1);
}

void TForm1::build_menu()
{
    SouborMenu.append(sik1);
    SouborMenu.append(Konec1);
    Soubor1.set_submenu(SouborMenu);
    NastavenMenu.append(Nastaven2);
    NastavenMenu.append(VymazatHistorii);
    Nastaven1.set_submenu(NastavenMenu);
    NpovdaMenu.append(Oprohlei1);
    Npovda1.set_submenu(NpovdaMenu);
    MainMenu1.append(Soubor1);
    MainMenu1.append(Nastaven1);
    MainMenu1.append(Npovda1);
    layout.pack_start(MainMenu1, Gtk::PACK_SHRINK);
}

void TForm1::build_tabs(const WebViewFactory& views)
{
    for (Tab* tab : tabs_)
        tab->view = views();
    for (Tab* tab : tabs_)
        build_tab(*tab);
    PageControl1.set_tab_pos(Gtk::POS_TOP);
    // A window made narrower than its tabs scrolls them instead of refusing.
    PageControl1.set_scrollable(true);
    layout.pack_start(PageControl1, Gtk::PACK_EXPAND_WIDGET);
}

// The view fills the page, above the status panel: the view's status line
// with the progress bar right of it. The permission bar waits at the top.
void TForm1::build_tab(Tab& tab)
{
    tab.view->widget().set_vexpand(true);
    tab.sheet.pack_start(tab.view->widget(), Gtk::PACK_EXPAND_WIDGET);
    set_background(tab.status, "black");
    tab.status.set_size_request(-1, status_height);
    tab.bar.set_size_request(progress_width, status_height - 2);
    tab.bar.set_halign(Gtk::ALIGN_END);
    tab.bar.set_valign(Gtk::ALIGN_CENTER);
    tab.bar.set_margin_end(7);
    add_style(tab.bar, "trough, progress { min-height: 19px; }");
    // The view's status line, left of the bar: quiet, one line, cut to fit.
    tab.text.set_halign(Gtk::ALIGN_START);
    tab.text.set_ellipsize(Pango::ELLIPSIZE_END);
    tab.text.set_margin_start(8);
    tab.text.set_margin_end(8);
    set_font(tab.text, 11, false, "#d0d0d0");
    tab.row.pack_start(tab.text, Gtk::PACK_EXPAND_WIDGET);
    fit_bottom_panel(tab.cancel_download);
    tab.cancel_download.set_no_show_all(true);
    tab.row.pack_start(tab.cancel_download, Gtk::PACK_SHRINK);
    tab.row.pack_end(tab.bar, Gtk::PACK_SHRINK);
    build_where(tab);
    tab.status.add(tab.row);
    tab.sheet.pack_end(tab.status, Gtk::PACK_SHRINK);
    tab.sheet.pack_start(tab.permission_bar, Gtk::PACK_SHRINK);
    tab.sheet.reorder_child(tab.permission_bar, 0);
    build_password_bar(tab);
    PageControl1.append_page(tab.sheet, tab.sheet.TabLabel());
}

void TForm1::connect_handlers()
{
    sik1.signal_activate().connect(sigc::mem_fun(*this, &TForm1::sik1Click));
    Konec1.signal_activate().connect(sigc::mem_fun(*this, &TForm1::Konec1Click));
    Nastaven2.signal_activate().connect(sigc::mem_fun(*this, &TForm1::Nastaven2Click));
    Oprohlei1.signal_activate().connect(sigc::mem_fun(*this, &TForm1::Oprohlei1Click));
    connect_toolbar();
    for (Tab* tab : tabs_)
        connect_tab(*tab);
    // After the notebook's own handler, which shows the new sheet first.
    tab_connections_.push_back(
        PageControl1.signal_switch_page().connect([this](Gtk::Widget*, guint) { PageControl1Change(); }, true));
    Timer1.signal_timer().connect(sigc::mem_fun(*this, &TForm1::Timer1Timer));
}

void TForm1::connect_tab(Tab& tab)
{
    WebView& view = *tab.view;
    view.signal_command_state_change().connect(sigc::mem_fun(*this, tab.command_state_change));
    view.signal_progress_change().connect(sigc::mem_fun(*this, tab.progress_change));
    view.signal_status_text_change().connect(sigc::mem_fun(*this, tab.status_text_change));
    view.signal_download_progress().connect(sigc::mem_fun(*this, tab.download_progress));
    view.signal_permission_request().connect(sigc::mem_fun(*this, tab.permission_request));
    view.signal_new_window().connect(sigc::mem_fun(*this, tab.new_window));
    view.signal_window_closing().connect(sigc::mem_fun(*this, tab.window_closing));
    // Both views search at the one address.
    view.signal_search_address().connect(sigc::mem_fun(*this, &TForm1::WebBrowser1SearchAddress));
    view.signal_full_screen_change().connect(sigc::mem_fun(*this, &TForm1::WebBrowserFullScreenChange));
    tab.permission_bar.signal_answer().connect([this, &tab](bool allowed) { answer_permission(tab, allowed); });
    tab.cancel_download.signal_clicked().connect([this, &tab] { cancel_download(tab); });
    view.signal_permissions_dropped().connect([this, &tab] { drop_permissions(tab); });
    connect_where(tab);
    connect_password_bar(tab);
    tab_connections_.push_back(tab.sheet.signal_show().connect(sigc::mem_fun(*this, tab.shown)));
}

TForm1::Tab* TForm1::active_tab()
{
    Gtk::Widget* page = PageControl1.get_nth_page(PageControl1.get_current_page());
    for (Tab* tab : tabs_)
        if (page == &tab->sheet)
            return tab;
    return nullptr;
}

TabSheet* TForm1::ActivePage()
{
    Tab* tab = active_tab();
    return tab ? &tab->sheet : nullptr;
}

WebView* TForm1::ActiveView()
{
    Tab* tab = active_tab();
    return tab ? tab->view.get() : nullptr;
}

// ---- Menu ----

void TForm1::sik1Click()
{
    if (WebView* view = ActiveView())
        view->Print(*this);
}

void TForm1::Konec1Click()
{
    Close();
}

void TForm1::Nastaven2Click()
{
    setbox1->ShowModal();
}

void TForm1::Oprohlei1Click()
{
    about->ShowModal();
}

// ---- Navigation commands ----

// The active tab takes the address box's text as its address.
void TForm1::keep_address()
{
    TabSheet* page = ActivePage();
    page->SetCaption(adr.get_text());
    adr.set_text(page->Caption());
}

std::string TForm1::read_home() const
{
    return TIniFile(settings_path_).ReadString(settingkeys::section, settingkeys::home, settingkeys::home_default);
}

void TForm1::adrKeyPress(char32_t key)
{
    if (key == U'\r')
        gogoaClick();
}

void TForm1::gogoaClick()
{
    if (WebView* view = ActiveView()) {
        view->Navigate(adr.get_text());
        keep_address();
    }
}

// Back or forward on the active view, then the hover picture goes, whether
// or not there was an active view.
void TForm1::step(void (WebView::*move)(), Picture& hover)
{
    if (WebView* view = ActiveView()) {
        (view->*move)();
        keep_address();
    }
    hover.hide();
}

void TForm1::back_actClick()
{
    step(&WebView::GoBack, back_act);
}

void TForm1::back2Click()
{
    step(&WebView::GoBack, back2_act);
}

void TForm1::forwardClick()
{
    step(&WebView::GoForward, forward_act);
}

void TForm1::forward2Click()
{
    step(&WebView::GoForward, forward2_act);
}

void TForm1::refaClick()
{
    if (WebView* view = ActiveView()) {
        view->Refresh();
        keep_address();
    }
}

void TForm1::staClick()
{
    if (WebView* view = ActiveView()) {
        view->Stop();
        keep_address();
    }
}

void TForm1::home_actClick()
{
    if (WebView* view = ActiveView()) {
        const std::string home = read_home();
        view->Navigate(home);
        adr.set_text(home);
        ActivePage()->SetCaption(adr.get_text());
    }
}

// ---- View events and tab switching ----

void TForm1::WebBrowser1CommandStateChange(int command, int enable)
{
    show_command_state(tab1_, command, enable);
}

void TForm1::WebBrowser2CommandStateChange(int command, int enable)
{
    show_command_state(tab2_, command, enable);
}

// Command 1: forward possible; 2: back possible. Enable is a 16-bit boolean.
void TForm1::show_command_state(Tab& tab, int command, int enable)
{
    const bool on = static_cast<std::int16_t>(enable) != 0;
    if (command == WebView::CSC_NAVIGATEFORWARD)
        (this->*tab.forward.normal).set_sensitive(tab.can_go_forward = on);
    else if (command == WebView::CSC_NAVIGATEBACK)
        (this->*tab.back.normal).set_sensitive(tab.can_go_back = on);
}

void TForm1::WebBrowser1ProgressChange(int progress, int progress_max)
{
    show_progress(tab1_, progress, progress_max);
}

void TForm1::WebBrowser2ProgressChange(int progress, int progress_max)
{
    show_progress(tab2_, progress, progress_max);
}

void TForm1::show_progress(Tab& tab, int progress, int progress_max)
{
    tab.bar.SetMax(progress_max);
    tab.bar.SetMin(0);
    tab.bar.SetPosition(progress);
}

void TForm1::WebBrowser1StatusTextChange(const std::string& text)
{
    show_status(tab1_, text);
}

void TForm1::WebBrowser2StatusTextChange(const std::string& text)
{
    show_status(tab2_, text);
}

void TForm1::WebBrowser1DownloadProgress(const std::string& text, const std::function<void()>& cancel)
{
    show_download(tab1_, text, cancel);
}

void TForm1::WebBrowser2DownloadProgress(const std::string& text, const std::function<void()>& cancel)
{
    show_download(tab2_, text, cancel);
}

// The whole text stays readable in the tooltip when the line is cut. Zrušit
// stands beside a line only while that line tells of a download that runs.
void TForm1::show_status(Tab& tab, const std::string& text)
{
    tab.text.set_text(text);
    tab.text.set_tooltip_text(text);
    tab.cancel = nullptr;
    tab.cancel_download.hide();
}

void TForm1::show_download(Tab& tab, const std::string& text, const std::function<void()>& cancel)
{
    show_status(tab, text);
    tab.cancel = cancel;
    tab.cancel_download.show();
}

void TForm1::cancel_download(Tab& tab)
{
    // The line that follows says the download is cancelled and takes the
    // button away.
    if (auto cancel = tab.cancel)
        cancel();
}

void TForm1::PageControl1Change()
{
    if (TabSheet* page = ActivePage())
        adr.set_text(page->Caption());
}

void TForm1::TabSheet1Enter()
{
    show_buttons_of(tab1_);
}

void TForm1::TabSheet2Show()
{
    show_buttons_of(tab2_);
}

void TForm1::show_buttons_of(Tab& shown)
{
    for (Tab* tab : tabs_) {
        (this->*tab->back.panel).set_visible(tab == &shown);
        (this->*tab->forward.panel).hide();
        tab->bar.show();
    }
}

// ---- Windows the pages open, and searching ----

// The window set is fixed, so a page's new window is the other tab. Its
// caption and the address box stay as they are: they follow only what the
// user types, Home and the dialogs; a tab switch shows the caption as usual.
WebView* TForm1::open_in_tab(Tab& tab, bool foreground)
{
    if (foreground)
        PageControl1.set_current_page(PageControl1.page_num(tab.sheet));
    return tab.view.get();
}

WebView* TForm1::WebBrowser1NewWindow(bool foreground)
{
    return open_in_tab(tab2_, foreground);
}

WebView* TForm1::WebBrowser2NewWindow(bool foreground)
{
    return open_in_tab(tab1_, foreground);
}

// A window that closes itself (a sign-in or payment done) hands the user
// back to the page that opened it, which is in the other tab.
void TForm1::return_from_tab(Tab& closing, Tab& opener)
{
    if (active_tab() == &closing)
        PageControl1.set_current_page(PageControl1.page_num(opener.sheet));
}

void TForm1::WebBrowser1WindowClosing()
{
    return_from_tab(tab1_, tab2_);
}

void TForm1::WebBrowser2WindowClosing()
{
    return_from_tab(tab2_, tab1_);
}

std::string TForm1::WebBrowser1SearchAddress()
{
    return TIniFile(settings_path_).ReadString(settingkeys::section, settingkeys::search, settingkeys::search_default);
}

// ---- Start-up ----

void TForm1::Timer1Timer()
{
    std::string home, blend, first;
    int level;
    {
        TIniFile settings(settings_path_);
        home = settings.ReadString(settingkeys::section, settingkeys::home, settingkeys::home_default);
        level = settings.ReadInteger(settingkeys::section, settingkeys::alphablendvalue,
                                     settingkeys::alphablendvalue_default);
        blend = settings.ReadString(settingkeys::section, settingkeys::alphablend, settingkeys::alphablend_default);
        first = settings.ReadString(settingkeys::section, settingkeys::first_run, settingkeys::first_run_default);
    }
    setbox1->Edit1.set_text(home);
    WebBrowser1->Navigate(home);
    open_history_later();
    Timer1.SetEnabled(false);
    adr.set_text(home);
    TabSheet1.SetCaption(home);
    const bool on = blend == settingkeys::alphablend_on;
    SetAlphaBlend(on);
    setbox1->sc.set_sensitive(on);
    setbox1->CheckBox1.set_active(on);
    // The warning's own level would open the warning at start.
    if (level == Tvarr::warning_level)
        level = Tvarr::warning_level + 1;
    SetAlphaBlendValue(level);
    setbox1->SetPosition(level);
    if (first == settingkeys::first_run_default) {
        frst->ShowModal();
        TIniFile(settings_path_).WriteString(settingkeys::section, settingkeys::first_run, settingkeys::first_run_done);
    }
}
