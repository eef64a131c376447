#include "platform/webkitview.h"

#include <webkit2/webkit2.h>

#include <cmath>

#include "platform/address.h"
#include "platform/error.h"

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
    }

    ~WebKitView() override
    {
        if (view_)
            g_signal_handlers_disconnect_by_data(view_, this);
    }

    Gtk::Widget& widget() override { return box_; }

    void Navigate(const std::string& address) override
    {
        const std::string uri = complete_address(address);
        // A javascript: address would run in the page shown, and an alert it
        // opened would hold back every address typed after it until closed.
        // Addresses open pages; they do not run scripts in them.
        if (is_script_address(uri))
            return;
        crashed_uri_.clear();
        webkit_web_view_load_uri(view(), uri.c_str());
    }

    void GoBack() override
    {
        if (!view_ || !webkit_web_view_can_go_back(view_))
            throw PlatformError("Není žádná předchozí stránka");
        crashed_uri_.clear();
        webkit_web_view_go_back(view_);
    }

    void GoForward() override
    {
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
            g_signal_connect(view_, "notify::estimated-load-progress", G_CALLBACK(&WebKitView::on_progress), this);
            g_signal_connect(view_, "load-changed", G_CALLBACK(&WebKitView::on_load_changed), this);
            g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&WebKitView::on_crashed), this);
            g_signal_connect(webkit_web_view_get_back_forward_list(view_), "changed",
                             G_CALLBACK(&WebKitView::on_history_changed), this);
            GtkWidget* w = GTK_WIDGET(view_);
            gtk_widget_set_hexpand(w, TRUE);
            gtk_widget_set_vexpand(w, TRUE);
            gtk_container_add(GTK_CONTAINER(box_.gobj()), w);
            gtk_widget_show(w);
            // A new view has nowhere to go back or forward to; say so at once
            // rather than at the first page's commit.
            report_history();
        }
        return view_;
    }

    static void on_progress(WebKitWebView* view, GParamSpec*, WebKitView* self)
    {
        if (!webkit_web_view_is_loading(view))
            return;
        const double estimate = webkit_web_view_get_estimated_load_progress(view);
        self->progress_change_.emit(static_cast<int>(std::lround(estimate * 100)), 100);
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, WebKitView* self)
    {
        if (event == WEBKIT_LOAD_COMMITTED)
            self->report_history();
        else if (event == WEBKIT_LOAD_FINISHED)
            self->progress_change_.emit(-1, 100);
    }

    static void on_history_changed(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, WebKitView* self)
    {
        self->report_history();
    }

    // The page's web process died: say so in place of the page, keeping its
    // address for Refresh. The view itself and the other tab run on.
    static void on_crashed(WebKitWebView* view, WebKitWebProcessTerminationReason reason, WebKitView* self)
    {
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
        command_state_change_.emit(CSC_NAVIGATEFORWARD, webkit_web_view_can_go_forward(view_) ? 1 : 0);
        command_state_change_.emit(CSC_NAVIGATEBACK, webkit_web_view_can_go_back(view_) ? 1 : 0);
    }

    std::shared_ptr<Engine> engine_;
    Gtk::Box box_;
    WebKitWebView* view_ = nullptr;
    std::string crashed_uri_;
};

}  // namespace

WebViewFactory webkit_view_factory()
{
    auto engine = std::make_shared<Engine>();
    return [engine]() -> std::unique_ptr<WebView> { return std::make_unique<WebKitView>(engine); };
}
