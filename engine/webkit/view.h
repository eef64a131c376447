#pragma once
// A tab's web view on WebKitGTK. The tab holds engine views: its own and the
// windows its pages opened (windows.h), the one on show speaking for the tab.
// Its parts, each in a file of its own, work on the tab's state kept here:
// the presses in its pages, the hung-page watch, the script dialogs' bar, the
// row of windows, the context menus, what pages ask the user for, and each
// view's download gate.
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>

#include "engine/webkit/contextmenu.h"
#include "engine/webkit/downloadgate.h"
#include "engine/webkit/fullscreennotice.h"
#include "engine/webkit/hungpage.h"
#include "engine/webkit/logins.h"
#include "engine/webkit/profile.h"
#include "engine/webkit/prompts.h"
#include "engine/webkit/scriptdialogs.h"
#include "engine/webkit/spelling.h"
#include "engine/webkit/userinput.h"
#include "engine/webkit/whereabouts.h"
#include "engine/webkit/windows.h"
#include "engine/webview.h"

namespace webkit {

class WebKitView : public WebView {
public:
    explicit WebKitView(std::shared_ptr<Profile> profile);
    ~WebKitView() override;

    Gtk::Widget& widget() override { return box_; }
    void Navigate(const std::string& address) override;
    void GoBack() override;
    void GoForward() override;
    void Refresh() override;
    void Stop() override;
    std::string LocationURL() const override;
    void Print(Gtk::Window& parent) override;
    double ZoomLevel() const override;
    void SetZoomLevel(double level) override;
    void Find(const std::string& text) override;
    void FindNext() override;
    void FindPrevious() override;
    void FindFinish() override;
    void ClearSiteData() override;

private:
    friend class HungWatch;
    friend class Logins;
    friend class Prompts;
    friend class ScriptDialogs;
    friend class WindowRow;
    friend class Whereabouts;

    // The tab's own engine view, made when it is first used, so an
    // untouched tab costs nothing.
    WebKitWebView* view();
    void attach(WebKitWebView* view);
    void detach(WebKitWebView* view);
    void put_in_tab(WebKitWebView* view);
    void show_window(WebKitWebView* window);
    void show_instead(const std::string& uri, const std::string& page);
    void report_history();
    // Before a command of the user's takes the tab to another page.
    void leave_page();
    // What a line about the page is: lines of one kind in a row are one
    // line, counted, however many a page brings about.
    enum class Notice { window_blocked, elsewhere_blocked, no_application, download_refused };
    void note(WebKitWebView* view, Notice kind, const std::string& text);
    // The page on show is gone: its line and its questions with it.
    void page_gone();

    static void on_progress(WebKitWebView* view, GParamSpec*, WebKitView* self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, WebKitView* self);
    static void on_history_changed(WebKitBackForwardList* list, WebKitBackForwardListItem* added, gpointer,
                                   WebKitView* self);
    static void on_crashed(WebKitWebView* view, WebKitWebProcessTerminationReason reason, WebKitView* self);
    void network_ended(bool for_memory);
    static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, const gchar* uri, GError* error,
                                   WebKitView* self);
    static gboolean on_tls_failed(WebKitWebView* view, const gchar* uri, GTlsCertificate* certificate,
                                  GTlsCertificateFlags errors, WebKitView* self);
    static void on_counted_matches(WebKitFindController*, guint matches, WebKitView* self);
    static gboolean on_enter_full_screen(WebKitWebView* view, WebKitView* self);
    static gboolean on_leave_full_screen(WebKitWebView* view, WebKitView* self);

    std::shared_ptr<Profile> profile_;
    Gtk::Box box_{Gtk::ORIENTATION_VERTICAL};
    UserInput input_;
    Spelling spelling_{profile_};
    FullScreenNotice full_screen_notice_;
    // The engine view on show.
    WebKitWebView* view_ = nullptr;
    std::map<WebKitWebView*, std::unique_ptr<DownloadGate>> gates_;
    // The address of the page that one of the program's own pages stands in
    // for (a crash, a failed load, an ended page), for Refresh.
    std::string crashed_uri_;
    double zoom_ = 1.0;
    // A line about the page on show, until the tab shows another page, and
    // how many of its kind it stands for.
    std::string note_;
    Notice note_kind_{};
    std::size_t note_count_ = 0;
    unsigned note_after_press_ = 0;  // the presses in the page before the line
    std::string status_shown_;
    HungWatch hung_{*this};
    ScriptDialogs dialogs_{*this};
    WindowRow windows_{*this};
    ContextMenus menus_;
    Prompts prompts_{*this};
    sigc::connection network_ended_;
    Whereabouts where_{*this};
    Logins logins_{*this};

    // What the page on show is, for the history (pagesshown.cpp).
    void report_page_shown();
    static void on_title(WebKitWebView* view, GParamSpec*, WebKitView* self);
};

}  // namespace webkit
