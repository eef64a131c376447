#include "platform/webkitview.h"

#include <webkit2/webkit2.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/address.h"
#include "platform/error.h"
#include "platform/signin.h"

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
        // Pages are asked for in Czech, like the program's own texts.
        const gchar* const languages[] = {"cs", nullptr};
        webkit_web_context_set_preferred_languages(context_, languages);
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
        if (view_) {
            g_signal_handlers_disconnect_by_data(view_, this);
            g_signal_handlers_disconnect_by_data(webkit_web_view_get_find_controller(view_), this);
        }
        drop_sign_in();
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

    double ZoomLevel() const override { return view_ ? webkit_web_view_get_zoom_level(view_) : zoom_; }

    void SetZoomLevel(double level) override
    {
        zoom_ = level;
        if (view_)
            webkit_web_view_set_zoom_level(view_, level);
    }

    void Find(const std::string& text) override
    {
        if (!view_) {
            find_result_.emit(0);
            return;
        }
        WebKitFindController* find = webkit_web_view_get_find_controller(view_);
        const guint32 options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
        webkit_find_controller_search(find, text.c_str(), options, G_MAXUINT);
        webkit_find_controller_count_matches(find, text.c_str(), options, G_MAXUINT);
    }

    void FindNext() override
    {
        if (view_)
            webkit_find_controller_search_next(webkit_web_view_get_find_controller(view_));
    }

    void FindPrevious() override
    {
        if (view_)
            webkit_find_controller_search_previous(webkit_web_view_get_find_controller(view_));
    }

    void FindFinish() override
    {
        if (view_)
            webkit_find_controller_search_finish(webkit_web_view_get_find_controller(view_));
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
            connect_czech_engine_texts();
            connect_find();
            connect_permission_requests();
            webkit_web_view_set_zoom_level(view_, zoom_);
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

    // ---- Finding text ----

    void connect_find()
    {
        WebKitFindController* find = webkit_web_view_get_find_controller(view_);
        g_signal_connect(find, "counted-matches", G_CALLBACK(&WebKitView::on_counted_matches), this);
    }

    static void on_counted_matches(WebKitFindController*, guint matches, WebKitView* self)
    {
        self->find_result_.emit(matches);
    }

    // ---- What pages ask the user for ----

    void connect_permission_requests()
    {
        g_signal_connect(view_, "permission-request", G_CALLBACK(&WebKitView::on_permission_request), this);
    }

    // Location and notifications go to the window to ask; the engine
    // refuses everything else.
    static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, WebKitView* self)
    {
        PermissionRequest asked;
        if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request))
            asked.kind = PermissionRequest::Kind::Location;
        else if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request))
            asked.kind = PermissionRequest::Kind::Notifications;
        else
            return FALSE;
        asked.origin = origin_of(webkit_web_view_get_uri(view));
        // Held until answered; let go unanswered, the engine refuses it.
        std::shared_ptr<WebKitPermissionRequest> held(WEBKIT_PERMISSION_REQUEST(g_object_ref(request)),
                                                      [](WebKitPermissionRequest* r) { g_object_unref(r); });
        auto answered = std::make_shared<bool>(false);
        asked.answer = [held, answered](bool allow) {
            if (*answered)
                return;
            *answered = true;
            if (allow)
                webkit_permission_request_allow(held.get());
            else
                webkit_permission_request_deny(held.get());
        };
        self->permission_request_.emit(asked);
        return TRUE;
    }

    static std::string origin_of(const gchar* uri)
    {
        if (!uri)
            return {};
        WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
        gchar* text = webkit_security_origin_to_string(origin);
        std::string result = text ? text : uri;
        g_free(text);
        webkit_security_origin_unref(origin);
        return result;
    }

    // ---- The engine's own texts in Czech ----

    void connect_czech_engine_texts()
    {
        g_signal_connect(view_, "context-menu", G_CALLBACK(&WebKitView::on_context_menu), this);
        g_signal_connect(view_, "authenticate", G_CALLBACK(&WebKitView::on_authenticate), this);
        g_signal_connect(view_, "run-file-chooser", G_CALLBACK(&WebKitView::on_file_chooser), this);
    }

    // The engine's context menu, each item labelled in Czech; items the
    // program has no Czech label for (the editing of rich text, input
    // methods, the inspector) are left out.
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, WebKitView*)
    {
        struct Label {
            WebKitContextMenuAction action;
            const char* text;
        };
        static const Label labels[] = {
            {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, "Zpět"},
            {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, "Vpřed"},
            {WEBKIT_CONTEXT_MENU_ACTION_STOP, "Zastavit"},
            {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, "Obnovit"},
            {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, "Otevřít odkaz"},
            {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, "Otevřít odkaz v novém okně"},
            {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, "Uložit odkazovaný soubor"},
            {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, "Kopírovat adresu odkazu"},
            {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, "Otevřít obrázek v novém okně"},
            {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, "Uložit obrázek"},
            {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, "Kopírovat obrázek"},
            {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD, "Kopírovat adresu obrázku"},
            {WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW, "Otevřít video v novém okně"},
            {WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, "Otevřít zvuk v novém okně"},
            {WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD, "Kopírovat adresu videa"},
            {WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD, "Kopírovat adresu zvuku"},
            {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, "Uložit video"},
            {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, "Uložit zvuk"},
            {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY, "Přehrát"},
            {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE, "Pozastavit"},
            {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE, "Ztlumit"},
            {WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS, "Ovládací prvky"},
            {WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP, "Přehrávat dokola"},
            {WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN, "Celá obrazovka"},
            {WEBKIT_CONTEXT_MENU_ACTION_CUT, "Vyjmout"},
            {WEBKIT_CONTEXT_MENU_ACTION_COPY, "Kopírovat"},
            {WEBKIT_CONTEXT_MENU_ACTION_PASTE, "Vložit"},
            {WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, "Vložit jako prostý text"},
            {WEBKIT_CONTEXT_MENU_ACTION_DELETE, "Smazat"},
            {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, "Vybrat vše"},
            {WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, "Vložit emoji"},
            {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, "Ignorovat pravopis"},
            {WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, "Přidat do slovníku"},
        };
        std::vector<WebKitContextMenuItem*> kept;
        for (GList* i = webkit_context_menu_get_items(menu); i; i = i->next) {
            auto* item = WEBKIT_CONTEXT_MENU_ITEM(i->data);
            const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
            if (webkit_context_menu_item_is_separator(item)) {
                // Never two in a row, nor one first.
                if (!kept.empty() && !webkit_context_menu_item_is_separator(kept.back()))
                    kept.push_back(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item)));
            } else if (action == WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS) {
                // Its label is the word suggested.
                kept.push_back(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item)));
            } else {
                for (const Label& label : labels)
                    if (label.action == action) {
                        kept.push_back(WEBKIT_CONTEXT_MENU_ITEM(
                            g_object_ref_sink(webkit_context_menu_item_new_from_stock_action_with_label(action,
                                                                                                         label.text))));
                        break;
                    }
            }
        }
        while (!kept.empty() && webkit_context_menu_item_is_separator(kept.back())) {
            g_object_unref(kept.back());
            kept.pop_back();
        }
        webkit_context_menu_remove_all(menu);
        for (WebKitContextMenuItem* item : kept) {
            webkit_context_menu_append(menu, item);
            g_object_unref(item);
        }
        // An empty menu is not shown at all.
        return kept.empty();
    }

    // A server's request for a user name and password: the program's own
    // Czech dialog. The answer is kept for this run only, never on disk.
    static gboolean on_authenticate(WebKitWebView* view, WebKitAuthenticationRequest* request, WebKitView* self)
    {
        switch (webkit_authentication_request_get_scheme(request)) {
        case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_REQUESTED:
        case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_PIN_REQUESTED:
        case WEBKIT_AUTHENTICATION_SCHEME_SERVER_TRUST_EVALUATION_REQUESTED:
        case WEBKIT_AUTHENTICATION_SCHEME_UNKNOWN:
            webkit_authentication_request_cancel(request);
            return TRUE;
        default:
            break;
        }
        self->drop_sign_in();
        self->sign_in_request_ = WEBKIT_AUTHENTICATION_REQUEST(g_object_ref(request));
        g_signal_connect(request, "cancelled", G_CALLBACK(&WebKitView::on_sign_in_cancelled), self);
        if (!self->sign_in_) {
            self->sign_in_ = std::make_unique<SignInDialog>();
            self->sign_in_->signal_response().connect([self](int response) { self->sign_in_answered(response); });
        }
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
        Gtk::Window* parent = GTK_IS_WINDOW(top) ? Glib::wrap(GTK_WINDOW(top)) : nullptr;
        const gchar* realm = webkit_authentication_request_get_realm(request);
        const std::string host = webkit_authentication_request_get_host(request);
        const guint port = webkit_authentication_request_get_port(request);
        self->sign_in_->Ask(parent, port ? host + ":" + std::to_string(port) : host, realm ? realm : "",
                            webkit_authentication_request_is_for_proxy(request),
                            webkit_authentication_request_is_retry(request));
        return TRUE;
    }

    void sign_in_answered(int response)
    {
        WebKitAuthenticationRequest* request = sign_in_request_;
        sign_in_request_ = nullptr;
        if (request) {
            g_signal_handlers_disconnect_by_data(request, this);
            if (response == Gtk::RESPONSE_OK) {
                WebKitCredential* credential =
                    webkit_credential_new(sign_in_->User.get_text().c_str(), sign_in_->Password.get_text().c_str(),
                                          WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
                webkit_authentication_request_authenticate(request, credential);
                webkit_credential_free(credential);
            } else {
                webkit_authentication_request_cancel(request);
            }
            g_object_unref(request);
        }
        sign_in_->hide();
        sign_in_->Password.set_text("");
    }

    static void on_sign_in_cancelled(WebKitAuthenticationRequest*, WebKitView* self)
    {
        self->drop_sign_in();
    }

    // The question is gone (the page went on, or the view closes): so is the dialog.
    void drop_sign_in()
    {
        if (sign_in_request_) {
            g_signal_handlers_disconnect_by_data(sign_in_request_, this);
            g_object_unref(sign_in_request_);
            sign_in_request_ = nullptr;
        }
        if (sign_in_)
            sign_in_->Clear();
    }

    // The file chooser a page's file field opens, with a Czech title.
    static gboolean on_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, WebKitView*)
    {
        const bool many = webkit_file_chooser_request_get_select_multiple(request);
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
        GtkFileChooserNative* chooser =
            gtk_file_chooser_native_new(many ? "Vybrat soubory" : "Vybrat soubor", GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr,
                                        GTK_FILE_CHOOSER_ACTION_OPEN, "_Vybrat", "_Zrušit");
        gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), many);
        if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request))
            gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), filter);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
        g_object_set_data_full(G_OBJECT(chooser), "request", g_object_ref(request), g_object_unref);
        g_signal_connect(chooser, "response", G_CALLBACK(&WebKitView::on_file_chosen), nullptr);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
        return TRUE;
    }

    static void on_file_chosen(GtkNativeDialog* chooser, gint response, gpointer)
    {
        auto* request = WEBKIT_FILE_CHOOSER_REQUEST(g_object_get_data(G_OBJECT(chooser), "request"));
        if (response == GTK_RESPONSE_ACCEPT) {
            GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
            std::vector<const gchar*> names;
            for (GSList* f = files; f; f = f->next)
                names.push_back(static_cast<const gchar*>(f->data));
            names.push_back(nullptr);
            webkit_file_chooser_request_select_files(request, names.data());
            g_slist_free_full(files, g_free);
        } else {
            webkit_file_chooser_request_cancel(request);
        }
        g_object_unref(chooser);
    }

    std::shared_ptr<Engine> engine_;
    Gtk::Box box_;
    WebKitWebView* view_ = nullptr;
    std::string crashed_uri_;
    double zoom_ = 1.0;
    std::unique_ptr<SignInDialog> sign_in_;
    WebKitAuthenticationRequest* sign_in_request_ = nullptr;
};

}  // namespace

WebViewFactory webkit_view_factory()
{
    auto engine = std::make_shared<Engine>();
    return [engine]() -> std::unique_ptr<WebView> { return std::make_unique<WebKitView>(engine); };
}
