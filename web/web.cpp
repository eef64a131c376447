#include "web/web.h"

#include "aboutbox/about.h"
#include "settingsfile/settingkeys.h"
#include "settingsfile/settings.h"
#include "app/windowset.h"
#include "frstx/frst.h"
#include "platform/controls/style.h"
#include "setbox/setbox.h"
#include "varrx/varr.h"

TForm1::TForm1(const WebViewFactory& views, std::string settings_path, DataFolder& folder)
    : Form({.caption = "KormoLENS", .client_width = 691, .client_height = 594, .position = Gdk::Point(320, 50)}),
      settings_path_(std::move(settings_path)), WebBrowser1(start_home(views)), WebBrowser2(views()),
      folder_(folder), history_(folder.history()), pages_back_(folder.pages_back())
{
    build_menu();
    build_toolbar();
    build_tabs();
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
    connect_favourites();
    connect_downloads();
    connect_pages_back();
    connect_site_answers();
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
    open_downloads_.disconnect();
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
    NastavenMenu.append(Historie1);
    NastavenMenu.append(StazeneSoubory1);
    build_site_answers();
    NastavenMenu.append(VymazatHistorii);
    build_blocking();
    Nastaven1.set_submenu(NastavenMenu);
    NpovdaMenu.append(Oprohlei1);
    Npovda1.set_submenu(NpovdaMenu);
    MainMenu1.append(Soubor1);
    MainMenu1.append(Nastaven1);
    build_favourites();
    MainMenu1.append(Npovda1);
    layout.pack_start(MainMenu1, Gtk::PACK_SHRINK);
}

// The home page starts loading in the first tab's view before any other part
// of the window is made: the engine's processes take longer to start than
// the window takes to build. The first tick asks for it as before.
std::unique_ptr<WebView> TForm1::start_home(const WebViewFactory& views) const
{
    std::unique_ptr<WebView> view = views();
    view->StartEarly(read_home());
    return view;
}

void TForm1::build_tabs()
{
    for (Tab* tab : tabs_) {
        tab->Build();
        PageControl1.append_page(tab->sheet, tab->sheet.TabLabel());
    }
    PageControl1.set_tab_pos(Gtk::POS_TOP);
    // A window made narrower than its tabs scrolls them instead of refusing.
    PageControl1.set_scrollable(true);
    layout.pack_start(PageControl1, Gtk::PACK_EXPAND_WIDGET);
}

void TForm1::connect_handlers()
{
    sik1.signal_activate().connect(sigc::mem_fun(*this, &TForm1::sik1Click));
    Konec1.signal_activate().connect(sigc::mem_fun(*this, &TForm1::Konec1Click));
    Nastaven2.signal_activate().connect(sigc::mem_fun(*this, &TForm1::Nastaven2Click));
    Oprohlei1.signal_activate().connect(sigc::mem_fun(*this, &TForm1::Oprohlei1Click));
    connect_blocking();
    connect_toolbar();
    for (const TabWiring* tab : {&tab1_, &tab2_})
        connect_tab(*tab);
    // After the notebook's own handler, which shows the new sheet first.
    tab_connections_.push_back(
        PageControl1.signal_switch_page().connect([this](Gtk::Widget*, guint) { PageControl1Change(); }, true));
    Timer1.signal_timer().connect(sigc::mem_fun(*this, &TForm1::Timer1Timer));
}

void TForm1::connect_tab(const TabWiring& wiring)
{
    Tab& tab = wiring.tab;
    WebView& view = *tab.view;
    view.signal_command_state_change().connect(sigc::mem_fun(*this, wiring.command_state_change));
    view.signal_progress_change().connect(sigc::mem_fun(*this, wiring.progress_change));
    view.signal_new_window().connect(sigc::mem_fun(*this, wiring.new_window));
    view.signal_window_closing().connect(sigc::mem_fun(*this, wiring.window_closing));
    // Both views search at the one address.
    view.signal_search_address().connect(sigc::mem_fun(*this, &TForm1::WebBrowserSearchAddress));
    view.signal_full_screen_change().connect(sigc::mem_fun(*this, &TForm1::WebBrowserFullScreenChange));
    tab.Connect();
    tab_connections_.push_back(tab.sheet.signal_show().connect(sigc::mem_fun(*this, wiring.shown)));
}

Tab* TForm1::active_tab()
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

void TForm1::OpenTyped(const std::string& address)
{
    adr.set_text(address);
    adrKeyPress(U'\r');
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
    Tab1.ShowCommandState(command, enable);
}

void TForm1::WebBrowser2CommandStateChange(int command, int enable)
{
    Tab2.ShowCommandState(command, enable);
}

void TForm1::WebBrowser1ProgressChange(int progress, int progress_max)
{
    Tab1.ShowProgress(progress, progress_max);
}

void TForm1::WebBrowser2ProgressChange(int progress, int progress_max)
{
    Tab2.ShowProgress(progress, progress_max);
}

void TForm1::PageControl1Change()
{
    if (TabSheet* page = ActivePage())
        adr.set_text(page->Caption());
}

void TForm1::TabSheet1Enter()
{
    show_buttons_of(Tab1);
}

void TForm1::TabSheet2Show()
{
    show_buttons_of(Tab2);
}

void TForm1::show_buttons_of(Tab& shown)
{
    for (Tab* tab : tabs_) {
        const TabWiring& wiring = wiring_of(*tab);
        (this->*wiring.back.panel).set_visible(tab == &shown);
        (this->*wiring.forward.panel).hide();
        tab->Bar.show();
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
    return open_in_tab(Tab2, foreground);
}

WebView* TForm1::WebBrowser2NewWindow(bool foreground)
{
    return open_in_tab(Tab1, foreground);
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
    return_from_tab(Tab1, Tab2);
}

void TForm1::WebBrowser2WindowClosing()
{
    return_from_tab(Tab2, Tab1);
}

std::string TForm1::WebBrowserSearchAddress()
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
    WebBrowser1->Navigate(home);
    CreateDialogs();
    setbox1->Edit1.set_text(home);
    open_history_later();
    open_pages_back_later();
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
