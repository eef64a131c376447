#pragma once
// Windows pages open, links opened behind, addresses for the desktop. A
// page's new window needs an engine view related to the opener's (the
// opener's script holds it), and the tab it goes to keeps its own page for
// Back: so the tab holds a row of engine views, one on show and the others
// hidden and muted, and its history runs through them in the order they were
// opened. Hidden views are out of the tab, so that assistive technologies do
// not find their pages there either.
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace webkit {

class TabView;

class WindowRow {
public:
    explicit WindowRow(TabView& tab) : tab_(tab) {}
    WindowRow(const WindowRow&) = delete;
    WindowRow& operator=(const WindowRow&) = delete;

    void attach(WebKitWebView* view);
    void detach(WebKitWebView* view);

    // The tab's own view, first in the row.
    void add_own(WebKitWebView* view) { windows_.push_back({view, false}); }
    // Ends an engine view of the tab and its page.
    void forget(WebKitWebView* view);
    void forget_all();
    // The view before (-1) or after (1) the one given, if any.
    WebKitWebView* beside(WebKitWebView* view, int direction);
    // A new page in the view: the windows after it are no longer ahead in the
    // tab's history, as pages after the current one are not.
    void close_after(WebKitWebView* view);
    // Back from the first page of a window shows the window before it, and
    // forward from its last page the one after: whether it did.
    bool step(int direction);
    // The navigation policy's step: an address the engine does not show
    // goes to the desktop, a link opened with the middle button or Ctrl
    // behind the page (true: decided).
    bool decide(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    // An address the engine does not show goes to the desktop's application
    // for it; the page stays.
    void open_elsewhere(const std::string& uri);

private:
    struct Window {
        WebKitWebView* view;
        bool opened_by_page;  // a script may close it
    };

    // The tab's own view and the windows pages opened in it; older ones go.
    static constexpr std::size_t max_windows = 4;

    static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, WindowRow* self);
    WebKitWebView* open(WebKitWebView* opener);
    void block(WebKitWebView* opener, const std::string& uri);
    static void on_ready_to_show(WebKitWebView* window, WindowRow* self);
    static void on_close(WebKitWebView* window, WindowRow* self);
    std::vector<Window>::iterator find(WebKitWebView* view);

    TabView& tab_;
    std::vector<Window> windows_;
};

}  // namespace webkit
