#pragma once
// What pages ask the user for: permissions (location and notifications go to
// the window to ask; the engine refuses everything else), a server's request
// for a user name and password (the program's own Czech dialog), and files
// for a page's file field (the chooser with a Czech title).
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "engine/webview.h"

class SignInDialog;

namespace webkit {

class Prompts {
public:
    using PermissionSignal = sigc::signal<void(const WebView::PermissionRequest&)>;

    // Permission requests are given to the signal.
    explicit Prompts(PermissionSignal& permission_request);
    ~Prompts();
    Prompts(const Prompts&) = delete;
    Prompts& operator=(const Prompts&) = delete;

    void attach(WebKitWebView* view);
    void detach(WebKitWebView* view);

    // The question is gone (the page went on, or the view closes): so is the
    // sign-in dialog.
    void drop_sign_in();

private:
    static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, Prompts* self);
    static std::string origin_of(const gchar* uri);
    static gboolean on_authenticate(WebKitWebView* view, WebKitAuthenticationRequest* request, Prompts* self);
    void sign_in_answered(int response);
    static void on_sign_in_cancelled(WebKitAuthenticationRequest*, Prompts* self);
    static gboolean on_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, Prompts*);
    static void on_file_chosen(GtkNativeDialog* chooser, gint response, gpointer);

    PermissionSignal& permission_request_;
    std::unique_ptr<SignInDialog> sign_in_;
    WebKitAuthenticationRequest* sign_in_request_ = nullptr;
};

}  // namespace webkit
