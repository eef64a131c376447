#pragma once
// What pages ask the user for: permissions (location and notifications go to
// the window to ask; the engine refuses everything else), a server's request
// for a user name and password (the program's own Czech dialog), and files
// for a page's file field (the chooser with a Czech title).
#include <webkit2/webkit2.h>

#include <memory>
#include <set>
#include <string>

#include "engine/webview.h"

class SignInDialog;

namespace webkit {

class TabView;

class Prompts {
public:
    // Permission requests of the tab's page on show go to its signal.
    explicit Prompts(TabView& tab);
    ~Prompts();
    Prompts(const Prompts&) = delete;
    Prompts& operator=(const Prompts&) = delete;

    void attach(WebKitWebView* view);
    void detach(WebKitWebView* view);

    // The question is gone (the page went on, or the view closes): so is the
    // sign-in dialog.
    void drop_sign_in();
    // The user goes to another page: servers the user cancelled may ask again.
    void user_navigates() { cancelled_sign_ins_.clear(); }
    // The navigation policy's step: a click of the user's in a page takes
    // it to another page too. Decides nothing.
    bool decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);

    // A window a page opened asks with its opener's origin while it shows
    // a page of no origin of its own (about:blank, data:).
    static void opened_by(WebKitWebView* window, WebKitWebView* opener);

private:
    static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, Prompts* self);
    static std::string origin_of(WebKitWebView* view);
    static gboolean on_authenticate(WebKitWebView* view, WebKitAuthenticationRequest* request, Prompts* self);
    void sign_in_answered(int response);
    static void on_sign_in_cancelled(WebKitAuthenticationRequest*, Prompts* self);
    static gboolean on_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, Prompts*);
    static void on_file_chosen(GtkNativeDialog* chooser, gint response, gpointer);

    TabView& tab_;
    std::unique_ptr<SignInDialog> sign_in_;
    WebKitAuthenticationRequest* sign_in_request_ = nullptr;
    // The server and realm the dialog asks for, and those the user
    // cancelled: a page asking again after each "Zrušit" would bring the
    // dialog back for ever.
    std::string sign_in_asker_;
    std::set<std::string> cancelled_sign_ins_;
};

}  // namespace webkit
