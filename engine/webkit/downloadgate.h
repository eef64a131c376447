#pragma once
// One view's download gate on the engine: it tells the gate's decisions
// (engine/downloadgate.h) what the view is asked for, and makes the context
// menu's download items, which start their downloads where it sees them.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "engine/downloadgate.h"

namespace webkit {

class DownloadGate {
public:
    using Status = std::function<void(const std::string&)>;

    // Connects first of all to the view, so that it sees every load end,
    // also those that the view's own failure page takes over, and every
    // navigation, also those the view then refuses. status tells the tab
    // how a download goes, refused that one a page started was refused.
    DownloadGate(WebKitWebView* view, Status status, Status refused);
    ~DownloadGate();
    DownloadGate(const DownloadGate&) = delete;
    DownloadGate& operator=(const DownloadGate&) = delete;

    // The view's gate, if it has one.
    static DownloadGate* of(WebKitWebView* view);

    // The program is about to load an address of the user's.
    void expect_user_load(const std::string& uri) { decisions_.expect_user_load(uri); }

    // Whether a download of the address may start; see download::Gate.
    bool take(const std::string& uri) { return decisions_.take(uri); }

    // A context menu item that downloads the address as the user's own.
    WebKitContextMenuItem* menu_item(const char* label, const gchar* uri);

    void status(const std::string& text) { status_(text); }
    // A download of the address the page started on its own was stopped.
    void refused(const std::string& uri);

private:
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     DownloadGate* self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, DownloadGate* self);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, DownloadGate* self);
    static void on_menu_download(GSimpleAction*, GVariant* uri, DownloadGate* self);

    WebKitWebView* view_;
    Status status_;
    Status refused_;
    GSimpleAction* menu_action_;
    download::Gate decisions_;
};

}  // namespace webkit
