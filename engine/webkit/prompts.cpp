#include "engine/webkit/prompts.h"

#include <vector>

#include "platform/signin.h"

namespace webkit {

Prompts::Prompts(PermissionSignal& permission_request) : permission_request_(permission_request) {}

Prompts::~Prompts()
{
    drop_sign_in();
}

void Prompts::attach(WebKitWebView* view)
{
    g_signal_connect(view, "permission-request", G_CALLBACK(&Prompts::on_permission_request), this);
    g_signal_connect(view, "authenticate", G_CALLBACK(&Prompts::on_authenticate), this);
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(&Prompts::on_file_chooser), this);
}

void Prompts::detach(WebKitWebView* view)
{
    g_signal_handlers_disconnect_by_data(view, this);
}

gboolean Prompts::on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, Prompts* self)
{
    using Asked = WebView::PermissionRequest;
    Asked asked;
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request))
        asked.kind = Asked::Kind::Location;
    else if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request))
        asked.kind = Asked::Kind::Notifications;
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

std::string Prompts::origin_of(const gchar* uri)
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

// The answer is kept for this run only, never on disk.
gboolean Prompts::on_authenticate(WebKitWebView* view, WebKitAuthenticationRequest* request, Prompts* self)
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
    g_signal_connect(request, "cancelled", G_CALLBACK(&Prompts::on_sign_in_cancelled), self);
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

void Prompts::sign_in_answered(int response)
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

void Prompts::on_sign_in_cancelled(WebKitAuthenticationRequest*, Prompts* self)
{
    self->drop_sign_in();
}

void Prompts::drop_sign_in()
{
    if (sign_in_request_) {
        g_signal_handlers_disconnect_by_data(sign_in_request_, this);
        g_object_unref(sign_in_request_);
        sign_in_request_ = nullptr;
    }
    if (sign_in_)
        sign_in_->Clear();
}

gboolean Prompts::on_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, Prompts*)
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
    g_signal_connect(chooser, "response", G_CALLBACK(&Prompts::on_file_chosen), nullptr);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    return TRUE;
}

void Prompts::on_file_chosen(GtkNativeDialog* chooser, gint response, gpointer)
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

}  // namespace webkit
