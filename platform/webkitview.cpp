#include "platform/webkitview.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/address.h"
#include "platform/error.h"
#include "platform/shell.h"

namespace {

// The engine context shared by the program's views.
class Engine {
public:
    Engine()
    {
        const std::string app = "kormolens";
        const std::string data = Glib::build_filename(Glib::get_user_data_dir(), app);
        const std::string cache = Glib::build_filename(Glib::get_user_cache_dir(), app);
        WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
            "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
        webkit_website_data_manager_set_tls_errors_policy(manager, WEBKIT_TLS_ERRORS_POLICY_FAIL);
        context_ = webkit_web_context_new_with_website_data_manager(manager);
        g_object_unref(manager);
        webkit_web_context_set_sandbox_enabled(context_, TRUE);
    }
    ~Engine() { g_object_unref(context_); }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    WebKitWebContext* context() const { return context_; }

private:
    WebKitWebContext* context_;
};

// Whether the engine would take the address for a javascript: one: it drops
// blanks and control characters before an address, and tabs and line breaks
// anywhere in it, before it reads the scheme.
bool is_script_address(const std::string& uri)
{
    std::string read;
    for (char c : uri)
        if (c != '\t' && c != '\n' && c != '\r' && (!read.empty() || static_cast<unsigned char>(c) > ' '))
            read += c;
    return g_ascii_strncasecmp(read.c_str(), "javascript:", 11) == 0;
}

std::string html_escape(const std::string& text)
{
    gchar* escaped = g_markup_escape_text(text.c_str(), -1);
    std::string result = escaped;
    g_free(escaped);
    return result;
}

class WebKitView : public WebView {
public:
    explicit WebKitView(std::shared_ptr<Engine> engine) : engine_(std::move(engine))
    {
        // The engine's view (and its web process) is made when the view is
        // first used, so an untouched tab costs nothing.
        box_.set_hexpand(true);
        box_.set_vexpand(true);
        status_text_change_.connect([this](const std::string& text) { status_shown_ = text; });
    }

    ~WebKitView() override
    {
        while (!windows_.empty())
            forget(windows_.back().view);
    }

    Gtk::Widget& widget() override { return box_; }

    void Navigate(const std::string& address) override
    {
        const std::string uri = complete_address(address, [this] { return search_address_.emit(); });
        // A javascript: address would run in the page shown, and an alert it
        // opened would hold back every address typed after it until closed.
        // Addresses open pages; they do not run scripts in them.
        if (is_script_address(uri))
            return;
        if (!engine_shows(uri)) {
            open_elsewhere(uri);
            return;
        }
        crashed_uri_.clear();
        webkit_web_view_load_uri(view(), uri.c_str());
    }

    void GoBack() override
    {
        if (step_to_window(-1))
            return;
        if (!view_ || !webkit_web_view_can_go_back(view_))
            throw PlatformError("Není žádná předchozí stránka");
        crashed_uri_.clear();
        webkit_web_view_go_back(view_);
    }

    void GoForward() override
    {
        if (step_to_window(1))
            return;
        if (!view_ || !webkit_web_view_can_go_forward(view_))
            throw PlatformError("Není žádná další stránka");
        crashed_uri_.clear();
        webkit_web_view_go_forward(view_);
    }

    void Refresh() override
    {
        if (!crashed_uri_.empty()) {
            std::string uri = std::move(crashed_uri_);
            crashed_uri_.clear();
            webkit_web_view_load_uri(view(), uri.c_str());
            return;
        }
        if (view_)
            webkit_web_view_reload(view_);
    }

    void Stop() override
    {
        if (view_)
            webkit_web_view_stop_loading(view_);
    }

    std::string LocationURL() const override
    {
        if (!crashed_uri_.empty())
            return crashed_uri_;
        const gchar* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
        return uri ? uri : "";
    }

    void Print(Gtk::Window& parent) override
    {
        WebKitPrintOperation* op = webkit_print_operation_new(view());
        webkit_print_operation_run_dialog(op, parent.gobj());
        g_object_unref(op);
    }

private:
    WebKitWebView* view()
    {
        if (!view_) {
            view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(engine_->context()));
            attach(view_);
            windows_.push_back({view_, false});
            put_in_tab(view_);
            // A new view has nowhere to go back or forward to; say so at once
            // rather than at the first page's commit.
            report_history();
        }
        return view_;
    }

    // Takes an engine view of this tab (it is kept while out of the tab) and
    // connects it. Only the one on show (view_) speaks for the tab.
    void attach(WebKitWebView* view)
    {
        g_object_ref_sink(view);
        g_signal_connect(view, "notify::estimated-load-progress", G_CALLBACK(&WebKitView::on_progress), this);
        g_signal_connect(view, "load-changed", G_CALLBACK(&WebKitView::on_load_changed), this);
        g_signal_connect(view, "web-process-terminated", G_CALLBACK(&WebKitView::on_crashed), this);
        g_signal_connect(webkit_web_view_get_back_forward_list(view), "changed",
                         G_CALLBACK(&WebKitView::on_history_changed), this);
        connect_window_signals(view);
        gtk_widget_set_hexpand(GTK_WIDGET(view), TRUE);
        gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);
    }

    void put_in_tab(WebKitWebView* view)
    {
        gtk_container_add(GTK_CONTAINER(box_.gobj()), GTK_WIDGET(view));
        gtk_widget_show(GTK_WIDGET(view));
    }

    // Ends an engine view of this tab and its page.
    void forget(WebKitWebView* view)
    {
        detach(view);
        windows_.erase(find_window(view));
        gtk_widget_destroy(GTK_WIDGET(view));
        g_object_unref(view);
    }

    void detach(WebKitWebView* view)
    {
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(view), this);
        g_signal_handlers_disconnect_by_data(view, this);
    }

    static void on_progress(WebKitWebView* view, GParamSpec*, WebKitView* self)
    {
        if (view != self->view_ || !webkit_web_view_is_loading(view))
            return;
        const double estimate = webkit_web_view_get_estimated_load_progress(view);
        self->progress_change_.emit(static_cast<int>(std::lround(estimate * 100)), 100);
    }

    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, WebKitView* self)
    {
        if (view != self->view_)
            return;
        if (event == WEBKIT_LOAD_COMMITTED) {
            self->report_history();
            self->clear_note();
        } else if (event == WEBKIT_LOAD_FINISHED) {
            self->progress_change_.emit(-1, 100);
        }
    }

    static void on_history_changed(WebKitBackForwardList* list, WebKitBackForwardListItem* added, gpointer,
                                   WebKitView* self)
    {
        if (!self->view_ || list != webkit_web_view_get_back_forward_list(self->view_))
            return;
        // A new page in the view on show: the windows after it are no longer
        // ahead in the tab's history, as pages after the current one are not.
        if (added)
            self->close_windows_after(self->view_);
        self->report_history();
    }

    // The page's web process died: say so in place of the page, keeping its
    // address for Refresh. The view itself and the other tab run on.
    static void on_crashed(WebKitWebView* view, WebKitWebProcessTerminationReason reason, WebKitView* self)
    {
        if (view != self->view_)
            return;
        const gchar* uri = webkit_web_view_get_uri(view);
        self->crashed_uri_ = uri ? uri : "";
        const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "Stránce došla paměť."
                                                                             : "Stránka spadla.";
        const std::string address = html_escape(self->crashed_uri_);
        const std::string page =
            "<!DOCTYPE html><html lang=\"cs\"><head><meta charset=\"utf-8\"><title>Stránka spadla</title></head>"
            "<body style=\"font-family:sans-serif;margin:3em\"><h1>" + std::string(why) + "</h1>"
            "<p>Stránku <b>" + address + "</b> nelze zobrazit, protože proces, který ji vykresloval, skončil.</p>"
            "<p>Načíst ji znovu můžete tlačítkem Obnovit stránku.</p></body></html>";
        webkit_web_view_load_alternate_html(view, page.c_str(), self->crashed_uri_.c_str(), nullptr);
        self->progress_change_.emit(-1, 100);
    }

    void report_history()
    {
        const bool forward = view_ && (webkit_web_view_can_go_forward(view_) || window_beside(view_, 1));
        const bool back = view_ && (webkit_web_view_can_go_back(view_) || window_beside(view_, -1));
        command_state_change_.emit(CSC_NAVIGATEFORWARD, forward ? 1 : 0);
        command_state_change_.emit(CSC_NAVIGATEBACK, back ? 1 : 0);
    }

    // ---- Windows pages open, links opened behind, addresses for the desktop ----
    //
    // A page's new window needs an engine view related to the opener's (the
    // opener's script holds it), and the tab it goes to keeps its own page
    // for Back: so the tab holds several engine views, one on show and the
    // others hidden and muted, and its history runs through them in the
    // order they were opened. Hidden views are out of the tab, so that
    // assistive technologies do not find their pages there either.

    struct Window {
        WebKitWebView* view;
        bool opened_by_page;  // a script may close it
    };

    // The tab's own view and the windows pages opened in it; older ones go.
    static constexpr std::size_t max_windows = 4;

    void connect_window_signals(WebKitWebView* view)
    {
        // Every window.open() comes to "create", which refuses those made
        // without the user's click and can say so in the tab.
        webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(view), TRUE);
        g_signal_connect(view, "create", G_CALLBACK(&WebKitView::on_create), this);
        g_signal_connect(view, "ready-to-show", G_CALLBACK(&WebKitView::on_ready_to_show), this);
        g_signal_connect(view, "close", G_CALLBACK(&WebKitView::on_close), this);
        g_signal_connect(view, "decide-policy", G_CALLBACK(&WebKitView::on_decide_navigation), this);
        g_signal_connect(view, "context-menu", G_CALLBACK(&WebKitView::on_context_menu), this);
        g_signal_connect(view, "context-menu-dismissed", G_CALLBACK(&WebKitView::on_context_menu_dismissed), this);
    }

    static const char* request_uri(WebKitNavigationAction* action)
    {
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        return uri ? uri : "";
    }

    static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, WebKitView* self)
    {
        const std::string uri = request_uri(action);
        if (!webkit_navigation_action_is_user_gesture(action) && !self->chosen_from_menu(uri)) {
            self->note(view, uri.empty() || uri == "about:blank" ? "Zablokováno vyskakovací okno"
                                                                 : "Zablokováno vyskakovací okno: " + uri);
            return nullptr;
        }
        if (!engine_shows(uri)) {
            self->open_elsewhere(uri);
            return nullptr;
        }
        auto* target = dynamic_cast<WebKitView*>(self->new_window_.emit(true));
        return target ? GTK_WIDGET(target->open_window(view)) : nullptr;
    }

    // "Open in new window" from the page's context menu reaches "create" as
    // no click of the user's. It is let through for what the menu was opened
    // on, just after the menu closed (the item runs after that).
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit,
                                    WebKitView* self)
    {
        self->menu_targets_.clear();
        for (const gchar* uri : {webkit_hit_test_result_get_link_uri(hit), webkit_hit_test_result_get_image_uri(hit),
                                 webkit_hit_test_result_get_media_uri(hit)})
            if (uri)
                self->menu_targets_.push_back(uri);
        self->menu_closed_at_ = 0;
        return FALSE;
    }

    static void on_context_menu_dismissed(WebKitWebView*, WebKitView* self)
    {
        self->menu_closed_at_ = g_get_monotonic_time();
    }

    bool chosen_from_menu(const std::string& uri)
    {
        const bool chosen = menu_closed_at_ != 0 && g_get_monotonic_time() - menu_closed_at_ < G_USEC_PER_SEC &&
                            std::find(menu_targets_.begin(), menu_targets_.end(), uri) != menu_targets_.end();
        menu_targets_.clear();
        return chosen;
    }

    // A related view for the opener's new window, put after the one on show;
    // it is shown when the engine says it is ready.
    WebKitWebView* open_window(WebKitWebView* opener)
    {
        if (view_)
            close_windows_after(view_);
        while (windows_.size() >= max_windows && windows_.front().view != view_)
            forget(windows_.front().view);
        auto* window = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(opener));
        attach(window);
        windows_.push_back({window, true});
        return window;
    }

    static void on_ready_to_show(WebKitWebView* window, WebKitView* self)
    {
        self->show_window(window);
    }

    static void on_close(WebKitWebView* window, WebKitView* self)
    {
        const auto it = self->find_window(window);
        // The tab's own view is not a page's to close.
        if (it == self->windows_.end() || !it->opened_by_page)
            return;
        if (window != self->view_) {
            self->forget(window);
            self->report_history();
            return;
        }
        WebKitWebView* previous = self->window_beside(window, -1);
        WebKitWebView* next = self->window_beside(window, 1);
        self->view_ = nullptr;
        self->forget(window);
        if (WebKitWebView* shown = previous ? previous : next) {
            self->show_window(shown);
        } else {
            // Nothing was in the tab before: it is as if never used.
            self->crashed_uri_.clear();
            self->clear_note();
            self->report_history();
            self->progress_change_.emit(-1, 100);
        }
        self->window_closing_.emit();
    }

    void show_window(WebKitWebView* window)
    {
        if (view_ == window && gtk_widget_get_parent(GTK_WIDGET(window)))
            return;
        if (view_ && view_ != window) {
            webkit_web_view_set_is_muted(view_, TRUE);
            gtk_container_remove(GTK_CONTAINER(box_.gobj()), GTK_WIDGET(view_));
        }
        clear_note();
        crashed_uri_.clear();
        view_ = window;
        webkit_web_view_set_is_muted(window, FALSE);
        put_in_tab(window);
        report_history();
        if (webkit_web_view_is_loading(window))
            progress_change_.emit(
                static_cast<int>(std::lround(webkit_web_view_get_estimated_load_progress(window) * 100)), 100);
        else
            progress_change_.emit(-1, 100);
    }

    // Back from the first page of a window shows the window before it, and
    // forward from its last page the one after.
    bool step_to_window(int direction)
    {
        if (!view_)
            return false;
        const bool within = direction < 0 ? webkit_web_view_can_go_back(view_) : webkit_web_view_can_go_forward(view_);
        WebKitWebView* beside = within ? nullptr : window_beside(view_, direction);
        if (!beside)
            return false;
        show_window(beside);
        return true;
    }

    std::vector<Window>::iterator find_window(WebKitWebView* view)
    {
        return std::find_if(windows_.begin(), windows_.end(), [view](const Window& w) { return w.view == view; });
    }

    WebKitWebView* window_beside(WebKitWebView* view, int direction)
    {
        const auto it = find_window(view);
        if (it == windows_.end())
            return nullptr;
        const auto index = (it - windows_.begin()) + direction;
        return index >= 0 && index < static_cast<std::ptrdiff_t>(windows_.size()) ? windows_[index].view : nullptr;
    }

    void close_windows_after(WebKitWebView* view)
    {
        while (!windows_.empty() && windows_.back().view != view && find_window(view) != windows_.end())
            forget(windows_.back().view);
    }

    static gboolean on_decide_navigation(WebKitWebView* view, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, WebKitView* self)
    {
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const std::string uri = request_uri(action);
        if (!engine_shows(uri)) {
            // Pages start other programs only when the user clicks.
            if (webkit_navigation_action_is_user_gesture(action))
                self->open_elsewhere(uri);
            else
                self->note(view, "Zablokováno otevření adresy " + uri + " v jiné aplikaci");
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        const bool behind = webkit_navigation_action_get_mouse_button(action) == 2 ||
                            (webkit_navigation_action_get_modifiers(action) & GDK_CONTROL_MASK) != 0;
        if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED && behind) {
            webkit_policy_decision_ignore(decision);
            if (WebView* target = self->new_window_.emit(false))
                target->Navigate(uri);
            return TRUE;
        }
        return FALSE;
    }

    // An address the engine does not show goes to the desktop's application
    // for it; the page stays.
    void open_elsewhere(const std::string& uri)
    {
        if (!open_on_desktop(uri))
            note(view_, "Adresu " + uri + " neumí otevřít žádná aplikace");
    }

    // A line about the page on show, in the tab's bottom panel until the tab
    // shows another page.
    void note(WebKitWebView* view, const std::string& text)
    {
        if (view != view_)
            return;
        note_ = text;
        status_text_change_.emit(text);
    }

    void clear_note()
    {
        if (!note_.empty() && status_shown_ == note_)
            status_text_change_.emit("");
        note_.clear();
    }

    std::shared_ptr<Engine> engine_;
    Gtk::Box box_;
    WebKitWebView* view_ = nullptr;
    std::string crashed_uri_;
    std::vector<Window> windows_;
    std::vector<std::string> menu_targets_;
    gint64 menu_closed_at_ = 0;
    std::string note_;
    std::string status_shown_;
};

}  // namespace

WebViewFactory webkit_view_factory()
{
    auto engine = std::make_shared<Engine>();
    return [engine]() -> std::unique_ptr<WebView> { return std::make_unique<WebKitView>(engine); };
}
