#pragma once
// One view's download gate on the engine: it tells the gate's decisions
// (engine/downloadgate.h) what the view is asked for, lets a click of the
// user's lead to one save dialog at most, and makes the context menu's
// download items, which start their downloads where it sees them. The tab
// hears through it how its downloads go.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "engine/downloadgate.h"
#include "engine/webview.h"
#include "engine/webkit/userinput.h"

namespace webkit {

class ViewGate {
public:
    using Status = std::function<void(const std::string&)>;
    // A line about a download that runs, and what cancels it.
    using Progress = std::function<void(const std::string&, const std::function<void()>&)>;
    // A download that runs, for the list of downloads.
    using Started = std::function<void(const std::shared_ptr<WebView::Download>&)>;

    // Connects first of all to the view, so that it sees every failed load,
    // also those that the view's own failure page takes over. The input is
    // the tab's, whose clicks earn save dialogs. Status and progress tell the
    // tab how a download goes, refused that one a page started was refused,
    // started that one runs.
    ViewGate(WebKitWebView* view, UserInput& input, Status status, Progress progress, Status refused,
             Started started);
    ~ViewGate();
    ViewGate(const ViewGate&) = delete;
    ViewGate& operator=(const ViewGate&) = delete;

    // The view's gate, if it has one.
    static ViewGate* of(WebKitWebView* view);

    // The navigation policy's first step, which sees every navigation and
    // response: a response the view cannot show is downloaded (true).
    bool decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    // The view's load went on; told before any other part of the tab.
    void load_changed(WebKitLoadEvent event);

    // The program is about to load an address of the user's.
    void expect_user_load(const std::string& uri) { decisions_.expect_user_load(uri); }
    // The user leaves the page by back, forward or reload.
    void leave() { decisions_.leave(); }

    // Whether a download of the address may start: the user's own may, and
    // the page's at a click while the click has not led to one.
    bool take(const std::string& uri);

    // A context menu item that downloads the address as the user's own.
    WebKitContextMenuItem* menu_item(const char* label, const gchar* uri);

    void status(const std::string& text) { status_(text); }
    void progress(const std::string& text, const std::function<void()>& cancel) { progress_(text, cancel); }
    void started(const std::shared_ptr<WebView::Download>& download) { started_(download); }
    // A download of the address the page started on its own was stopped.
    void refused(const std::string& uri);

private:
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, ViewGate* self);
    static void on_menu_download(GSimpleAction*, GVariant* uri, ViewGate* self);

    WebKitWebView* view_;
    UserInput& input_;
    Status status_;
    Progress progress_;
    Status refused_;
    Started started_;
    GSimpleAction* menu_action_;
    download::Gate decisions_;
};

}  // namespace webkit
