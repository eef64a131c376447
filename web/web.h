#pragma once
// The main window: a black toolbar of picture buttons around the address box,
// two tabs each with a web view and a progress bar, the menu, and the timer
// whose first tick restores the saved state.
#include <gtkmm.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/controls/panel.h"
#include "platform/controls/picture.h"
#include "platform/controls/progressbar.h"
#include "platform/controls/tabsheet.h"
#include "platform/controls/timer.h"
#include "platform/form.h"
#include "engine/webview.h"
#include "web/findbar.h"
#include "web/permissionbar.h"

class TForm1 : public Form {
public:
    TForm1(const WebViewFactory& views, std::string settings_path);
    ~TForm1() override;

    const std::string& SettingsPath() const { return settings_path_; }

    // The active page and its view; null when the active page is neither tab.
    TabSheet* ActivePage();
    WebView* ActiveView();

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
    Gtk::Overlay Panel2, Panel3, Panel4, Panel5, Panel6, Panel7, Panel9, Panel10;
    Picture back, back_act, forward, forward_act, gogo, gogoa, home, home_act;
    Picture ref, refa, st, sta, back2, back2_act, forward2, forward2_act;

    // Tabs
    Gtk::Notebook PageControl1;
    TabSheet TabSheet1{"TabSheet1"}, TabSheet2{"Záložka 2"};
    std::unique_ptr<WebView> WebBrowser1, WebBrowser2;
    Gtk::EventBox Panel8, Panel11;
    Gtk::Box Panel8Row, Panel11Row;
    Gtk::Label StatusText1, StatusText2;
    ProgressBar ProgressBar2, ProgressBar1;
    // In each tab's bottom panel once first asked for, and at the top of each tab.
    std::unique_ptr<FindBar> FindBar1, FindBar2;
    PermissionBar PermissionBar1, PermissionBar2;

    Timer Timer1{1, true};

    // Menu commands
    void sik1Click();
    void Konec1Click();
    void Nastaven2Click();
    void Oprohlei1Click();

    // Navigation commands, on the active tab's view
    // key: the character the key types (0 for none); a carriage return runs Go.
    void adrKeyPress(char32_t key);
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
    void WebBrowser1StatusTextChange(const std::string& text);
    void WebBrowser2StatusTextChange(const std::string& text);
    void PageControl1Change();
    void TabSheet1Enter();
    void TabSheet2Show();
    void WebBrowser1PermissionRequest(const WebView::PermissionRequest& request);
    void WebBrowser2PermissionRequest(const WebView::PermissionRequest& request);

    // Windows the pages open, which go to the other tab, and the address
    // typed words are searched at (one handler for both views)
    WebView* WebBrowser1NewWindow(bool foreground);
    WebView* WebBrowser2NewWindow(bool foreground);
    void WebBrowser1WindowClosing();
    void WebBrowser2WindowClosing();
    std::string WebBrowser1SearchAddress();

    // Start-up
    void Timer1Timer();

private:
    // One picture button of the toolbar: its panel, its picture and hover
    // picture, and the handlers they are bound to.
    struct ToolButton {
        Gtk::Overlay TForm1::*panel;
        Picture TForm1::*normal;
        Picture TForm1::*hover;
        const char* picture;
        const char* hover_picture;
        bool stretched = false;  // the picture is scaled to the button's size
        int left, top, width, height;
        const char* normal_hint = nullptr;  // the normal picture's own hint, if any
        const char* hint;
        void (TForm1::*click)();
        void (TForm1::*mouse_move)();
    };
    static const std::vector<ToolButton> tool_buttons;

    // A key and the command it runs; Shift is not looked at.
    struct Shortcut {
        guint key;
        guint modifiers;  // GDK_CONTROL_MASK, GDK_MOD1_MASK (Alt) or 0
        void (TForm1::*command)();
        bool page_only;   // only while the page has the keyboard; the page gets the key too
    };
    static const std::vector<Shortcut> shortcuts;
    const Shortcut* find_shortcut(const GdkEventKey& event) const;
    bool page_has_focus();
    void connect_shortcuts();
    void zoom_to(double level);

    void build_menu();
    void build_toolbar();
    void build_tabs(const WebViewFactory& views);
    void connect_handlers();
    void connect_window_handlers();
    FindBar& find_bar(std::unique_ptr<FindBar>& bar, WebView& view, Gtk::Box& row);
    void build_permission_bars();

    // Questions a tab's page asked that wait for an answer, the first one on
    // its bar; answers given, by kind and origin, last for the run.
    using PermissionKey = std::pair<WebView::PermissionRequest::Kind, std::string>;
    void ask_permission(PermissionBar& bar, std::deque<WebView::PermissionRequest>& pending,
                        const WebView::PermissionRequest& request);
    void answer_permission(std::deque<WebView::PermissionRequest>& pending, bool allowed);
    void answer_known_permissions(PermissionBar& bar, std::deque<WebView::PermissionRequest>& pending);
    std::deque<WebView::PermissionRequest> pending_permissions1_, pending_permissions2_;
    std::map<PermissionKey, bool> permission_answers_;
    bool full_screen_ = false;

    // Address steps of the navigation commands.
    void keep_address();
    void step(void (WebView::*move)(), Picture& hover);
    std::string read_home() const;

    WebView* open_in_tab(TabSheet& sheet, WebView& view, bool foreground);
    void return_from_tab(TabSheet& closing, TabSheet& opener);

    std::string settings_path_;
    std::vector<sigc::connection> tab_connections_;
};
