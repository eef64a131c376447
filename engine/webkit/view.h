#pragma once
// A tab's web view on WebKitGTK. The tab holds engine views: its own and the
// windows its pages opened (windows.h), the one on show speaking for the tab.
// Its parts, each in a file of its own, see the tab through TabView
// (tabview.h): the presses in its pages, the hung-page watch, the script
// dialogs, the row of windows, the context menus, what pages ask the user
// for, where its page is, the hold on password forms bound for HTTP, saved
// logins, and each view's download gate. The engine's navigation decisions
// and the progress of its loads come to the tab alone, which hands them to
// its parts in an order set down in view.cpp.
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/webkit/contextmenu.h"
#include "engine/webkit/viewgate.h"
#include "engine/webkit/formhold.h"
#include "engine/webkit/fullscreennotice.h"
#include "engine/webkit/hungpage.h"
#include "engine/webkit/logins.h"
#include "engine/webkit/profile.h"
#include "engine/webkit/prompts.h"
#include "engine/webkit/scriptdialogs.h"
#include "engine/webkit/spelling.h"
#include "engine/webkit/tabview.h"
#include "engine/webkit/userinput.h"
#include "engine/webkit/whereami.h"
#include "engine/webkit/windows.h"
#include "engine/webview.h"

namespace webkit {

class WebKitView : public WebView, public TabView {
public:
    explicit WebKitView(std::shared_ptr<Profile> profile);
    ~WebKitView() override;

    Gtk::Widget& widget() override { return box_; }
    void Navigate(const std::string& address) override;
    void StartEarly(const std::string& address) override;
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
    void SavedLoginsChanged() override { logins_.saved_changed(); }
    void SetContentBlocking(bool on) override;
    void ExemptSite() override;
    std::string Title() const override;
    std::vector<std::uint8_t> SessionState() const override;
    std::string RestoreSession(const std::vector<std::uint8_t>& state) override;

private:
    // What the tab's parts see of it.
    WebKitWebView* shown() const override { return view_; }
    void tell_status(const std::string& text) override { status_text_change_.emit(text); }
    void tell_progress(int progress, int progress_max) override { progress_change_.emit(progress, progress_max); }
    void tell_location(const std::string& address) override { location_change_.emit(address); }
    void tell_link(const std::string& address) override { link_hover_.emit(address); }
    void tell_security(const whereami::Security& security) override { security_change_.emit(security); }
    WebView* open_window(bool foreground) override { return new_window_.emit(foreground); }
    void window_closed() override { window_closing_.emit(); }
    unsigned ask(const Question& question) override { return WebView::ask(question); }
    void take_back(unsigned question) override { WebView::take_back(question); }
    void note(WebKitWebView* view, Notice kind, const std::string& text) override;
    void attach(WebKitWebView* view) override;
    void detach(WebKitWebView* view) override;
    void show_window(WebKitWebView* window) override;
    void show_nothing() override { view_ = nullptr; }
    void report_history() override;
    void page_gone() override;
    void show_instead(const std::string& uri, const std::string& page) override;
    std::string& stands_for() override { return stands_for_; }
    Profile& profile() override { return *profile_; }
    UserInput& input() override { return input_; }
    ContextMenus& menus() override { return menus_; }
    HungWatch& hung() override { return hung_; }
    ScriptDialogs& dialogs() override { return dialogs_; }
    Logins& logins() override { return logins_; }
    WindowRow& windows() override { return windows_; }

    // The tab's own engine view, made when it is first used, so an
    // untouched tab costs nothing.
    WebKitWebView* view();
    void put_in_tab(WebKitWebView* view);
    // Before a command of the user's takes the tab to another page.
    void leave_page();
    // Loads the address the engine shows itself, as the user asked for it.
    void load(const std::string& uri);
    void start(const std::string& uri);
    void end_early();
    void tell_new_view();

    // The navigation policy: every decision the engine asks of the tab's
    // views, its steps in turn.
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, WebKitView* self);
    // Every step of a view's loads, for the tab and its parts in turn.
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, WebKitView* self);
    void load_changed(WebKitWebView* view, WebKitLoadEvent event);
    static void on_progress(WebKitWebView* view, GParamSpec*, WebKitView* self);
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
    // Holds the engine view on show.
    Gtk::Box box_{Gtk::ORIENTATION_VERTICAL};
    UserInput input_;
    Spelling spelling_{profile_};
    FullScreenNotice full_screen_notice_;
    // The engine view on show.
    WebKitWebView* view_ = nullptr;
    std::map<WebKitWebView*, std::unique_ptr<ViewGate>> gates_;
    // The address of the page that one of the program's own pages stands in
    // for (a crash, a failed load, an ended page), for Refresh.
    std::string stands_for_;
    // The address StartEarly started, until the next command: what the view
    // tells of itself waits for that command, when the window listens.
    std::optional<std::string> early_;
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
    WhereAmI where_{*this};
    FormHold form_hold_{*this};
    Logins logins_{*this};

    // What the page on show is, for the history (pagesshown.cpp).
    void report_page_shown();
    static void on_title(WebKitWebView* view, GParamSpec*, WebKitView* self);
};

}  // namespace webkit
