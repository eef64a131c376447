#include "engine/webkit/windows.h"

#include <algorithm>

#include "engine/address.h"
#include "engine/ownpages.h"
#include "engine/webkit/contextmenu.h"
#include "engine/webkit/prompts.h"
#include "engine/webkit/tabview.h"
#include "engine/webkit/userinput.h"
#include "platform/shell.h"

namespace webkit {

namespace {

const char* request_uri(WebKitNavigationAction* action)
{
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    return uri ? uri : "";
}

}  // namespace

void WindowRow::attach(WebKitWebView* view)
{
    // Every window.open() comes to "create", which refuses those made
    // without the user's click and can say so in the tab.
    webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(view), TRUE);
    g_signal_connect(view, "create", G_CALLBACK(&WindowRow::on_create), this);
    g_signal_connect(view, "ready-to-show", G_CALLBACK(&WindowRow::on_ready_to_show), this);
    g_signal_connect(view, "close", G_CALLBACK(&WindowRow::on_close), this);
}

void WindowRow::detach(WebKitWebView* view)
{
    g_signal_handlers_disconnect_by_data(view, this);
}

// "Open in new window" from the page's context menu reaches "create" as no
// click of the user's: it is let through for what the menu was opened on.
GtkWidget* WindowRow::on_create(WebKitWebView* view, WebKitNavigationAction* action, WindowRow* self)
{
    const std::string uri = request_uri(action);
    const bool clicked = webkit_navigation_action_is_user_gesture(action) &&
                         self->tab_.input().spend(UserInput::Grant::new_window);
    if (!clicked && !self->tab_.menus().chosen(uri)) {
        self->block(view, uri);
        return nullptr;
    }
    if (!engine_shows(uri)) {
        self->open_elsewhere(uri);
        return nullptr;
    }
    auto* target = dynamic_cast<TabView*>(self->tab_.open_window(true));
    return target ? GTK_WIDGET(target->windows().open(view)) : nullptr;
}

// A related view for the opener's new window, put after the one on show; it
// is shown when the engine says it is ready.
WebKitWebView* WindowRow::open(WebKitWebView* opener)
{
    if (tab_.shown())
        close_after(tab_.shown());
    while (windows_.size() >= max_windows && windows_.front().view != tab_.shown())
        forget(windows_.front().view);
    // Related, with a content manager of its own (the engine would share the
    // opener's): the page scripts of the program's own tell by it which view
    // spoke.
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    auto* window = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "settings",
                                                webkit_web_view_get_settings(opener), "user-content-manager",
                                                manager, nullptr));
    g_object_unref(manager);
    Prompts::opened_by(window, opener);
    tab_.attach(window);
    windows_.push_back({window, true});
    return window;
}

void WindowRow::block(WebKitWebView* opener, const std::string& uri)
{
    tab_.note(opener, TabView::Notice::window_blocked, ownpages::popup_blocked_text(uri));
}

void WindowRow::on_ready_to_show(WebKitWebView* window, WindowRow* self)
{
    self->tab_.show_window(window);
}

void WindowRow::on_close(WebKitWebView* window, WindowRow* self)
{
    TabView& tab = self->tab_;
    const auto it = self->find(window);
    // The tab's own view is not a page's to close.
    if (it == self->windows_.end() || !it->opened_by_page)
        return;
    if (window != tab.shown()) {
        self->forget(window);
        tab.report_history();
        return;
    }
    WebKitWebView* previous = self->beside(window, -1);
    WebKitWebView* next = self->beside(window, 1);
    tab.show_nothing();
    self->forget(window);
    if (WebKitWebView* shown = previous ? previous : next) {
        tab.show_window(shown);
    } else {
        // Nothing was in the tab before: it is as if never used.
        tab.stands_for().clear();
        tab.page_gone();
        tab.report_history();
        tab.tell_progress(-1, 100);
    }
    tab.window_closed();
}

void WindowRow::forget(WebKitWebView* view)
{
    tab_.detach(view);
    windows_.erase(find(view));
    gtk_widget_destroy(GTK_WIDGET(view));
    g_object_unref(view);
}

void WindowRow::forget_all()
{
    while (!windows_.empty())
        forget(windows_.back().view);
}

bool WindowRow::step(int direction)
{
    WebKitWebView* view = tab_.shown();
    if (!view)
        return false;
    const bool within = direction < 0 ? webkit_web_view_can_go_back(view) : webkit_web_view_can_go_forward(view);
    WebKitWebView* next = within ? nullptr : beside(view, direction);
    if (!next)
        return false;
    tab_.show_window(next);
    return true;
}

std::vector<WindowRow::Window>::iterator WindowRow::find(WebKitWebView* view)
{
    return std::find_if(windows_.begin(), windows_.end(), [view](const Window& w) { return w.view == view; });
}

WebKitWebView* WindowRow::beside(WebKitWebView* view, int direction)
{
    const auto it = find(view);
    if (it == windows_.end())
        return nullptr;
    const auto index = (it - windows_.begin()) + direction;
    return index >= 0 && index < static_cast<std::ptrdiff_t>(windows_.size()) ? windows_[index].view : nullptr;
}

void WindowRow::close_after(WebKitWebView* view)
{
    while (!windows_.empty() && windows_.back().view != view && find(view) != windows_.end())
        forget(windows_.back().view);
}

// Addresses the engine does not show go elsewhere; a link opened with the
// middle button or Ctrl goes behind the page.
bool WindowRow::decide(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return false;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string uri = request_uri(action);
    if (!engine_shows(uri)) {
        // Pages start other programs only when the user clicks.
        if (webkit_navigation_action_is_user_gesture(action))
            open_elsewhere(uri);
        else
            tab_.note(view, TabView::Notice::elsewhere_blocked, ownpages::elsewhere_blocked_text(uri));
        webkit_policy_decision_ignore(decision);
        return true;
    }
    const bool behind = webkit_navigation_action_get_mouse_button(action) == 2 ||
                        (webkit_navigation_action_get_modifiers(action) & GDK_CONTROL_MASK) != 0;
    if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED && behind) {
        webkit_policy_decision_ignore(decision);
        if (WebView* target = tab_.open_window(false))
            target->Navigate(uri);
        return true;
    }
    return false;
}

void WindowRow::open_elsewhere(const std::string& uri)
{
    if (!open_on_desktop(uri))
        tab_.note(tab_.shown(), TabView::Notice::no_application, ownpages::no_application_text(uri));
}

}  // namespace webkit
