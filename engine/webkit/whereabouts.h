#pragma once
// Where the tab's page is, for the window: the address the engine committed,
// the link under the pointer and the security sign from the engine's own TLS
// state. And the one question about it the tab asks itself: a form with a
// password going to an HTTP address waits in a bar above the page until the
// user lets it go; nothing answered is nothing sent.
#include <webkit2/webkit2.h>

#include <gtkmm.h>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace webkit {

class WebKitView;

class Whereabouts {
public:
    explicit Whereabouts(WebKitView& tab) : tab_(tab) {}
    ~Whereabouts();
    Whereabouts(const Whereabouts&) = delete;
    Whereabouts& operator=(const Whereabouts&) = delete;

    void attach(WebKitWebView* view);
    void detach(WebKitWebView* view);
    // The view now on show: where its page is.
    void shown(WebKitWebView* view);
    // A form held back is not sent (also when the page it came from goes).
    void refuse_form();

private:
    // What is known of a view's committed page.
    struct Page {
        std::string address;
        bool insecure_content = false;
    };

    static void on_uri(WebKitWebView* view, GParamSpec*, Whereabouts* self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, Whereabouts* self);
    static void on_insecure_content(WebKitWebView* view, WebKitInsecureContentEvent, Whereabouts* self);
    static void on_mouse_target(WebKitWebView* view, WebKitHitTestResult* hit, guint, Whereabouts* self);
    static gboolean on_pointer_left(GtkWidget* view, GdkEvent*, Whereabouts* self);
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, Whereabouts* self);
    static void on_password_form(WebKitUserContentManager*, WebKitJavascriptResult*, Whereabouts* self);

    void watch_forms(WebKitWebView* view);
    void committed(WebKitWebView* view);
    void report(WebKitWebView* view);
    void hover(const std::string& uri);
    bool resends_password_to_http(WebKitWebView* view, WebKitNavigationAction* action) const;
    void hold_or_drop(WebKitWebView* view, WebKitPolicyDecision* decision, const std::string& target);
    void hold_form(WebKitPolicyDecision* decision, const std::string& target);
    // Sends the held form or keeps it back, the bar going with it, and
    // tells the tab's logins.
    void answer_form(bool send);
    // The same, telling no one (the tab's other parts may be gone).
    void release_form(bool send);
    void build_bar();

    WebKitView& tab_;
    std::map<WebKitWebView*, Page> pages_;
    std::string hovered_;
    // The content managers told of password forms, each held while watched.
    std::set<WebKitUserContentManager*> managers_;
    // A form with a password field was just submitted in one of the tab's pages.
    bool password_sent_ = false;
    // The view whose load is a form with a password, until it commits.
    WebKitWebView* password_load_ = nullptr;
    WebKitPolicyDecision* held_form_ = nullptr;
    struct FormBar {
        Gtk::InfoBar bar;
        Gtk::Label text;
        Gtk::Button* send = nullptr;
        Gtk::Button* keep = nullptr;
    };
    std::unique_ptr<FormBar> form_bar_;
};

}  // namespace webkit
