#pragma once
// The main window: a black toolbar of picture buttons around the address box,
// two tabs each with a web view and a progress bar, the menu, and the timer
// whose first tick restores the saved state.
#include <gtkmm.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls/hoverpanel.h"
#include "platform/controls/panel.h"
#include "platform/controls/picture.h"
#include "platform/controls/progressbar.h"
#include "platform/controls/tabsheet.h"
#include "platform/controls/timer.h"
#include "platform/form.h"
#include "engine/webview.h"
#include "web/tab.h"
#include "web/historywindow.h"
#include "web/suggestions.h"
#include "web/downloadswindow.h"
#include "web/sitepermissions.h"
#include "engine/datafolder.h"
#include "web/favouritesdialog.h"

class TForm1 : public Form {
public:
    // What the window keeps for the user (the pages visited, the sites'
    // zoom) is in the data folder's files.
    TForm1(const WebViewFactory& views, std::string settings_path, DataFolder& folder);
    ~TForm1() override;

    const std::string& SettingsPath() const { return settings_path_; }

    // The active page and its view; null when the active page is neither tab.
    TabSheet* ActivePage();
    WebView* ActiveView();

private:
    // Made before every other part of the window: the home page starts
    // loading in the first tab's view while the rest is built (start_home).
    std::string settings_path_;

public:
    std::unique_ptr<WebView> WebBrowser1, WebBrowser2;

    // Menu
    Gtk::Box layout{Gtk::ORIENTATION_VERTICAL};
    Gtk::MenuBar MainMenu1;
    Gtk::MenuItem Soubor1{"Soubor"}, sik1{"Tisk"}, Konec1{"Konec"};
    Gtk::MenuItem Nastaven1{"Nástroje"}, Nastaven2{"Nastavení"};
    Gtk::MenuItem Npovda1{"Nápověda"}, Oprohlei1{"O prohlížeči"};
    Gtk::Menu SouborMenu, NastavenMenu, NpovdaMenu;

    // Toolbar
    Panel Panel1{"black"};
    Gtk::Entry adr;
    HoverPanel Panel2, Panel3, Panel4, Panel5, Panel6, Panel7, Panel9, Panel10;
    Picture back, back_act, forward, forward_act, gogo, gogoa, home, home_act;
    Picture ref, refa, st, sta, back2, back2_act, forward2, forward2_act;

    // Tabs
    Gtk::Notebook PageControl1;
    TabSheet TabSheet1{"TabSheet1"}, TabSheet2{"Záložka 2"};
    Gtk::EventBox Panel8, Panel11;
    ProgressBar ProgressBar2, ProgressBar1;
    // The answers to questions that stand for the run stand in both tabs.
    KeptAnswers RunAnswers;
    // The two tabs; the first's bar is ProgressBar2 and the second's ProgressBar1.
    Tab Tab1{{TabSheet1, WebBrowser1, Panel8, ProgressBar2, back, forward}, RunAnswers};
    Tab Tab2{{TabSheet2, WebBrowser2, Panel11, ProgressBar1, back2, forward2}, RunAnswers};

    Timer Timer1{1, true};

    // Menu commands
    void sik1Click();
    void Konec1Click();
    void Nastaven2Click();
    void Oprohlei1Click();

    // Navigation commands, on the active tab's view
    // key: the character the key types (0 for none); a carriage return runs Go.
    void adrKeyPress(char32_t key);
    // The address goes into the box and to the active tab, as if typed and
    // Enter pressed.
    void OpenTyped(const std::string& address);
    // A link or text dropped on the address box replaces its text.
    void adrDragDataReceived(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                             const Gtk::SelectionData& data, guint info, guint time);
    void gogoaClick();
    void back_actClick();
    void back2Click();
    void forwardClick();
    void forward2Click();
    void refaClick();
    void staClick();
    void home_actClick();

    // Commands of the keyboard alone (see the shortcut table)
    void BackShortcut();     // back_actClick or back2Click, by the active tab
    void ForwardShortcut();  // forwardClick or forward2Click, by the active tab
    void AddressClick();
    void FindClick();
    void ZoomInClick();
    void ZoomOutClick();
    void ZoomResetClick();
    void FullScreenClick();
    // The window's key presses, before the control with the focus sees them.
    bool FormKeyDown(GdkEventKey* event);

    // Hover pictures
    void backMouseMove();
    void back2MouseMove();
    void forwardMouseMove();
    void forward2MouseMove();
    void homeMouseMove();
    void refMouseMove();
    void stMouseMove();
    void gogoMouseMove();
    void Panel1MouseMove();

    // View events and tab switching
    void WebBrowser1CommandStateChange(int command, int enable);
    void WebBrowser2CommandStateChange(int command, int enable);
    void WebBrowser1ProgressChange(int progress, int progress_max);
    void WebBrowser2ProgressChange(int progress, int progress_max);
    void PageControl1Change();
    void TabSheet1Enter();
    void TabSheet2Show();

    // Windows the pages open, which go to the other tab, and the address
    // typed words are searched at (one handler for both views)
    WebView* WebBrowser1NewWindow(bool foreground);
    WebView* WebBrowser2NewWindow(bool foreground);
    void WebBrowser1WindowClosing();
    void WebBrowser2WindowClosing();
    std::string WebBrowserSearchAddress();
    // A page takes the whole screen or gives it back (one handler for both views).
    void WebBrowserFullScreenChange(bool full);

    // Start-up
    void Timer1Timer();

private:
    // A picture button of the toolbar: the window's panel and pictures it is
    // made of and the handlers they are bound to ...
    struct ButtonParts {
        HoverPanel TForm1::*panel;
        Picture TForm1::*normal;
        Picture TForm1::*hover;
        void (TForm1::*click)();
        void (TForm1::*mouse_move)();
    };
    // ... and how it looks and where it lies.
    struct ButtonLook {
        const char* picture;
        const char* hover_picture;
        bool stretched = false;  // the picture is scaled to the button's size
        int left, top, width, height;
        const char* normal_hint = nullptr;  // the normal picture's own hint, if any
        const char* hint;
    };
    struct ToolButton {
        ButtonParts parts;
        ButtonLook look;
    };
    // The buttons both tabs share; each tab has its own back and forward,
    // which look alike and lie at the same places.
    static const std::vector<ToolButton> shared_buttons;
    static const ButtonLook back_look, forward_look;
    // Every button, in the order they are laid on the toolbar.
    std::vector<ToolButton> tool_buttons() const;
    void connect_toolbar();
    void hide_hovers();

    // What of the window each tab has: its own buttons on the toolbar, and
    // the window's handlers its view's events go to.
    struct TabWiring {
        Tab& tab;
        ButtonParts back, forward;
        void (TForm1::*shown)();
        void (TForm1::*command_state_change)(int command, int enable);
        void (TForm1::*progress_change)(int progress, int progress_max);
        WebView* (TForm1::*new_window)(bool foreground);
        void (TForm1::*window_closing)();
    };
    const TabWiring tab1_{.tab = Tab1,
                          .back = {&TForm1::Panel2, &TForm1::back, &TForm1::back_act, &TForm1::back_actClick,
                                   &TForm1::backMouseMove},
                          .forward = {&TForm1::Panel3, &TForm1::forward, &TForm1::forward_act, &TForm1::forwardClick,
                                      &TForm1::forwardMouseMove},
                          .shown = &TForm1::TabSheet1Enter,
                          .command_state_change = &TForm1::WebBrowser1CommandStateChange,
                          .progress_change = &TForm1::WebBrowser1ProgressChange,
                          .new_window = &TForm1::WebBrowser1NewWindow,
                          .window_closing = &TForm1::WebBrowser1WindowClosing};
    const TabWiring tab2_{.tab = Tab2,
                          .back = {&TForm1::Panel9, &TForm1::back2, &TForm1::back2_act, &TForm1::back2Click,
                                   &TForm1::back2MouseMove},
                          .forward = {&TForm1::Panel10, &TForm1::forward2, &TForm1::forward2_act,
                                      &TForm1::forward2Click, &TForm1::forward2MouseMove},
                          .shown = &TForm1::TabSheet2Show,
                          .command_state_change = &TForm1::WebBrowser2CommandStateChange,
                          .progress_change = &TForm1::WebBrowser2ProgressChange,
                          .new_window = &TForm1::WebBrowser2NewWindow,
                          .window_closing = &TForm1::WebBrowser2WindowClosing};
    const std::array<Tab*, 2> tabs_{&Tab1, &Tab2};
    const TabWiring& wiring_of(const Tab& tab) const { return &tab == &Tab1 ? tab1_ : tab2_; }
    // The tab of the active page; null when the active page is neither tab.
    Tab* active_tab();

    // A key and the command it runs. Shift is looked at only where the
    // modifiers name it: elsewhere it may be what gives the key ("+").
    struct Shortcut {
        guint key;
        guint modifiers;  // GDK_CONTROL_MASK, GDK_MOD1_MASK (Alt), GDK_SHIFT_MASK or 0
        void (TForm1::*command)();
        bool page_only;   // only while the page has the keyboard; the page gets the key too
    };
    static const std::vector<Shortcut> shortcuts;
    const Shortcut* find_shortcut(const GdkEventKey& event) const;
    Tab& shortcut_tab();
    void press(const ButtonParts& button, bool possible);
    bool page_has_focus();
    void connect_shortcuts();
    void zoom_to(double level);

    void build_menu();
    void build_toolbar();
    std::unique_ptr<WebView> start_home(const WebViewFactory& views) const;
    void build_tabs();
    void connect_handlers();
    void connect_tab(const TabWiring& tab);
    // The toolbar's buttons for the tab just shown.
    void show_buttons_of(Tab& shown);

    bool full_screen_ = false;
    // While a page holds the screen, and whether the window was full screen
    // (by F11) before it took it.
    bool page_full_screen_ = false;
    bool full_screen_before_page_ = false;
    void show_controls(bool shown);

    // Address steps of the navigation commands.
    void keep_address();
    void step(void (WebView::*move)(), Picture& hover);
    std::string read_home() const;

    WebView* open_in_tab(Tab& tab, bool foreground);
    void return_from_tab(Tab& closing, Tab& opener);

    std::vector<sigc::connection> tab_connections_;


public:
    // History and zoom per site (web/history.cpp)
    Gtk::MenuItem VymazatHistorii{"Vymazat historii"};
    void VymazatHistoriiClick();
    // "Historie" (Ctrl+H): the window of the pages visited, made when first
    // opened.
    Gtk::MenuItem Historie1{"Historie"};
    std::unique_ptr<HistoryWindow> HistoryForm;
    void Historie1Click();

private:
    void connect_history();
    void open_history_later();
    void open_history();
    void page_shown(Tab& tab, const std::string& address);
    void zoom_known();
    DataFolder& folder_;
    History& history_;
    AddressSuggestions suggestions_{adr, history_, folder_.favourites(), [this] { adrKeyPress(U'\r'); }};
    std::vector<sigc::connection> history_connections_;

public:
    // Ads and trackers (web/blocking.cpp): the switch, for both tabs, and
    // the exemption of the active tab's site.
    Gtk::CheckMenuItem Blokovat1{"Blokovat reklamy a sledování"};
    Gtk::MenuItem Neblokovat1{"Na tomto webu neblokovat"};
    void Blokovat1Click();
    void Neblokovat1Click();
    // Beside each tab's address line: how many requests of its page were
    // blocked, the hosts in the tooltip; hidden while none was.
    Gtk::Label Blocked1, Blocked2;
    void WebBrowser1BlockedChange(const std::vector<std::string>& hosts);
    void WebBrowser2BlockedChange(const std::vector<std::string>& hosts);

private:
    void build_blocking();
    void connect_blocking();
    void show_blocked(Gtk::Label& label, const std::vector<std::string>& hosts);

public:
    // The pages back after a run that did not end properly (web/pagesback.cpp):
    // both tabs' pages are kept in the data folder while the program runs,
    // and the first tab's row offers those of a run that did not end by
    // Konec or the window's close. The answer: the pages back, or forgotten.
    void PagesBackAnswer(bool restore);

private:
    void open_pages_back_later();
    void open_pages_back();
    void pages_back_found(const pagesback::Found& found);
    void pages_back_progress(int progress, int progress_max);
    void pages_changed();
    bool keep_pages();
    pagesback::State pages_of(const Tab& tab) const;
    void connect_pages_back();
    pagesback::File& pages_back_;
    // The pages the last run left, until the offer is answered.
    std::vector<pagesback::State> pages_left_;
    std::vector<sigc::connection> pages_back_waits_;
    sigc::connection pages_write_;
    gint64 pages_written_at_ = 0;

public:
    // Each site's answers, kept (web/siteanswers.cpp): the answers the user
    // asked to be remembered, read once the home page has loaded, and the
    // dialog listing them and the saved logins, made when first opened.
    Gtk::MenuItem OpravneniWebu{"Oprávnění webů"};
    std::unique_ptr<SitePermissionsDialog> PermissionsDialog;
    void OpravneniWebuClick();

private:
    void build_site_answers();
    void connect_site_answers();
    void site_answers_known();
    bool site_answers_told_ = false;

public:
    // Favourites (web/favourites.cpp): the menu "Oblíbené", its commands
    // first and then one item a favourite, and the dialog that edits them.
    Gtk::MenuItem Oblibene1{"Oblíbené"}, Pridat1{"Přidat stránku do oblíbených"}, Upravit1{"Upravit oblíbené…"};
    Gtk::Menu OblibeneMenu;
    Gtk::SeparatorMenuItem OblibeneSeparator;
    std::vector<std::unique_ptr<Gtk::MenuItem>> OblibeneItems;
    // Made when first opened.
    std::unique_ptr<FavouritesDialog> OblibeneDialog;
    // Adds the page on show in the active tab.
    void Pridat1Click();
    void Upravit1Click();
    // Opens the favourite in the active tab as if its address were typed.
    void OblibenaClick(const std::string& address);

private:
    void build_favourites();
    void connect_favourites();
    void show_favourites();
    Favourites& favourites_ = folder_.favourites();

public:
    // Downloads (web/downloads.cpp): each tab's downloads go on the list of
    // downloads, which "Stažené soubory" shows in a window of its own.
    Gtk::MenuItem StazeneSoubory1{"Stažené soubory"};
    // Made when first opened.
    std::unique_ptr<DownloadsWindow> Downloads1;
    void StazeneSoubory1Click();

private:
    void connect_downloads();
    void download_started(const std::shared_ptr<WebView::Download>& download);
    void downloads_notice(const std::string& text);
    DownloadList& downloads_ = folder_.downloads();
    sigc::connection open_downloads_;
};
