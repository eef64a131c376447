#pragma once
// Where the tab's page is, for the window: the address the engine committed,
// the link under the pointer and the security sign from the engine's own TLS
// state.
#include <webkit2/webkit2.h>

#include <map>
#include <string>

namespace webkit {

class TabView;

class WhereAmI {
public:
    explicit WhereAmI(TabView& tab) : tab_(tab) {}
    WhereAmI(const WhereAmI&) = delete;
    WhereAmI& operator=(const WhereAmI&) = delete;

    void attach(WebKitWebView* view);
    void detach(WebKitWebView* view);
    // The view's load went on (the tab tells each of its parts in turn).
    void load_changed(WebKitWebView* view, WebKitLoadEvent event);
    // The view now on show: where its page is.
    void shown(WebKitWebView* view);

private:
    // What is known of a view's committed page.
    struct Page {
        std::string address;
        bool insecure_content = false;
    };

    static void on_uri(WebKitWebView* view, GParamSpec*, WhereAmI* self);
    static void on_insecure_content(WebKitWebView* view, WebKitInsecureContentEvent, WhereAmI* self);
    static void on_mouse_target(WebKitWebView* view, WebKitHitTestResult* hit, guint, WhereAmI* self);
    static gboolean on_pointer_left(GtkWidget* view, GdkEvent*, WhereAmI* self);

    void committed(WebKitWebView* view);
    void report(WebKitWebView* view);
    void hover(const std::string& uri);

    TabView& tab_;
    std::map<WebKitWebView*, Page> pages_;
    std::string hovered_;
};

}  // namespace webkit
