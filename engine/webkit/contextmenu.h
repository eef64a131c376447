#pragma once
// The context menus of a tab's engine views: each is the engine's menu in
// Czech, with the program's own download items, and what it was opened on is
// kept for "open in new window", which reaches the tab as no click of the
// user's.
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace webkit {

class ContextMenus {
public:
    ContextMenus() = default;
    ContextMenus(const ContextMenus&) = delete;
    ContextMenus& operator=(const ContextMenus&) = delete;

    // After the view's download gate, whose items the menu takes.
    void attach(WebKitWebView* view);
    void detach(WebKitWebView* view);

    // Whether the address was one the menu was opened on, the menu having
    // closed just now (its item runs after that). Asked once.
    bool chosen(const std::string& uri);

private:
    static gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*,
                                    WebKitHitTestResult* hit, ContextMenus* self);
    static void on_dismissed(WebKitWebView*, ContextMenus* self);

    void note_targets(WebKitHitTestResult* hit);

    std::vector<std::string> targets_;
    gint64 closed_at_ = 0;
};

}  // namespace webkit
