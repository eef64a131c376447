/*
 * Handles what a tab's engine views ask of the user. attach connects three signals per view with
 * this Prompts as their data, so detach drops them in one call. Location and notification requests
 * go to the tab's question row only from the view on show with a known origin, and each gets one
 * answer. Server sign-ins share one SignInDialog that holds a single pending request at a time,
 * and a server and realm the user cancelled is refused until user_navigates. File choosers keep
 * their request on the chooser itself and use no Prompts state.
 */
#include "engine/webkit/prompts.h"

#include <vector>

#include "engine/pagetext.h"
#include "engine/questions.h"
#include "engine/webkit/tabview.h"
#include "platform/signin.h"

namespace webkit {

namespace {

// Key under which a window a page opened keeps its opener's origin, as a string freed with the
// view's data.
constexpr const char* opener_origin_key = "kormolens-opener-origin";

}  // namespace

Prompts::Prompts(TabView& tab) : tab_(tab) {}

Prompts::~Prompts()
{
    // Lets go of a pending sign-in request and disconnects its "cancelled" handler, so the request
    // cannot call back into a destroyed Prompts.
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
    // One call removes all three handlers attach connected, since each has this as its data.
    g_signal_handlers_disconnect_by_data(view, this);
}

// Only the page on show asks, with the origin it has: a window out of sight,
// or a page whose origin is not known, is refused.
gboolean Prompts::on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, Prompts* self)
{
    using Kind = WebView::Question::Kind;
    // Only geolocation and notification requests are asked; returning FALSE leaves any other kind
    // to the engine.
    Kind kind;
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request))
        kind = Kind::Location;
    else if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request))
        kind = Kind::Notifications;
    else
        return FALSE;
    const std::string origin = origin_of(view);
    if (view != self->tab_.shown() || origin.empty())
        return FALSE;
    // Held until answered; let go unanswered, the engine refuses it.
    std::shared_ptr<WebKitPermissionRequest> held(WEBKIT_PERMISSION_REQUEST(g_object_ref(request)),
                                                  [](WebKitPermissionRequest* r) { g_object_unref(r); });
    // Shared by every copy of the callback, so the engine gets allow or deny once even if the
    // callback runs again.
    auto answered = std::make_shared<bool>(false);
    self->tab_.ask(questions::permission(kind, origin, [held, answered](bool allow) {
        if (*answered)
            return;
        *answered = true;
        if (allow)
            webkit_permission_request_allow(held.get());
        else
            webkit_permission_request_deny(held.get());
    }));
    // TRUE tells the engine the request is handled; the held reference keeps it alive until the
    // callback answers or is dropped.
    return TRUE;
}

// The origin the page on show in the view has: its address's, or, for a page
// of none (about:blank, data:), the one its opener had when it opened it.
// Empty when there is none.
std::string Prompts::origin_of(WebKitWebView* view)
{
    const gchar* uri = webkit_web_view_get_uri(view);
    if (!uri)
        return {};
    WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
    const gchar* protocol = webkit_security_origin_get_protocol(origin);
    const gchar* host = webkit_security_origin_get_host(origin);
    const bool own = protocol && (g_strcmp0(protocol, "file") == 0 || (host && *host));
    gchar* text = own ? webkit_security_origin_to_string(origin) : nullptr;
    std::string result = text ? text : "";
    g_free(text);
    webkit_security_origin_unref(origin);
    if (!own) {
        // Set only by opened_by; a view no page opened gives an empty result.
        const auto* opener = static_cast<const gchar*>(g_object_get_data(G_OBJECT(view), opener_origin_key));
        result = opener ? opener : "";
    }
    return result;
}

void Prompts::opened_by(WebKitWebView* window, WebKitWebView* opener)
{
    // The opener's origin is taken now, so a later navigation of the opener does not change it; an
    // opener with none stores "", which origin_of reads back as empty.
    g_object_set_data_full(G_OBJECT(window), opener_origin_key, g_strdup(origin_of(opener).c_str()), g_free);
}

// The answer is kept for this run only, never on disk.
gboolean Prompts::on_authenticate(WebKitWebView* view, WebKitAuthenticationRequest* request, Prompts* self)
{
    // Client certificates, server trust evaluation and unknown schemes are cancelled without
    // asking: only user-name-and-password schemes reach the dialog.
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
    const gchar* realm = webkit_authentication_request_get_realm(request);
    const gchar* host = webkit_authentication_request_get_host(request);
    const guint port = webkit_authentication_request_get_port(request);
    const bool proxy = webkit_authentication_request_is_for_proxy(request);
    // Host "example.org" with port 8080 gives "example.org:8080"; port 0 leaves out the colon.
    const std::string server = std::string(host ? host : "") + (port ? ":" + std::to_string(port) : "");
    // Key for the cancelled set: a proxy is told apart from the same server by its prefix, e.g.
    // "proxy example.org:8080\nAdmin".
    std::string asker = (proxy ? "proxy " : "") + server + '\n' + (realm ? realm : "");
    // Refused without the dialog until a navigation by the user clears the set.
    if (self->cancelled_sign_ins_.count(asker)) {
        webkit_authentication_request_cancel(request);
        return TRUE;
    }
    // One request is pending at a time: an earlier unanswered one is let go and the dialog cleared
    // before this one takes its place.
    self->drop_sign_in();
    self->sign_in_request_ = WEBKIT_AUTHENTICATION_REQUEST(g_object_ref(request));
    self->sign_in_asker_ = std::move(asker);
    // If the engine cancels the request, drop_sign_in releases it and clears the dialog.
    g_signal_connect(request, "cancelled", G_CALLBACK(&Prompts::on_sign_in_cancelled), self);
    // Made once per Prompts and reused, so its response handler is connected only once.
    if (!self->sign_in_) {
        self->sign_in_ = std::make_unique<SignInDialog>();
        self->sign_in_->signal_response().connect([self](int response) { self->sign_in_answered(response); });
    }
    // A view not yet in a window gets a dialog with no parent.
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    Gtk::Window* parent = GTK_IS_WINDOW(top) ? Glib::wrap(GTK_WINDOW(top)) : nullptr;
    // is_retry tells the dialog that the last user name and password given were refused.
    self->sign_in_->Ask(parent, pagetext::shown_text(server), pagetext::shown_text(realm ? realm : ""), proxy,
                        webkit_authentication_request_is_retry(request));
    return TRUE;
}

// A page the user goes to by a click of theirs starts afresh.
bool Prompts::decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type)
{
    // Only a navigation caused by the user's own gesture clears the cancelled sign-ins; the
    // returned false leaves the decision to others.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        webkit_navigation_action_is_user_gesture(
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision))))
        user_navigates();
    return false;
}

void Prompts::sign_in_answered(int response)
{
    // Taken out first, so a second response or a later drop_sign_in finds nothing to answer.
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
            // Any response but OK, closing the dialog included, counts as a cancel and bars this
            // server and realm from asking again.
            cancelled_sign_ins_.insert(sign_in_asker_);
            webkit_authentication_request_cancel(request);
        }
        g_object_unref(request);
    }
    // The dialog is reused, so the password is emptied in either case; the user name stays.
    sign_in_->hide();
    sign_in_->Password.set_text("");
}

void Prompts::on_sign_in_cancelled(WebKitAuthenticationRequest*, Prompts* self)
{
    self->drop_sign_in();
}

void Prompts::drop_sign_in()
{
    // Safe to call with nothing pending: only the dialog is cleared then.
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
    // The chooser holds the request under "request", released with the chooser, so the response
    // handler needs no Prompts.
    g_object_set_data_full(G_OBJECT(chooser), "request", g_object_ref(request), g_object_unref);
    g_signal_connect(chooser, "response", G_CALLBACK(&Prompts::on_file_chosen), nullptr);
    // The chooser's reference from its creation is dropped in on_file_chosen.
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    return TRUE;
}

void Prompts::on_file_chosen(GtkNativeDialog* chooser, gint response, gpointer)
{
    auto* request = WEBKIT_FILE_CHOOSER_REQUEST(g_object_get_data(G_OBJECT(chooser), "request"));
    if (response == GTK_RESPONSE_ACCEPT) {
        // The names point into the list and are null-terminated for the engine, so the list is
        // freed only after select_files.
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
        std::vector<const gchar*> names;
        for (GSList* f = files; f; f = f->next)
            names.push_back(static_cast<const gchar*>(f->data));
        names.push_back(nullptr);
        webkit_file_chooser_request_select_files(request, names.data());
        g_slist_free_full(files, g_free);
    } else {
        // Any response but accept, closing the chooser included, cancels the page's request.
        webkit_file_chooser_request_cancel(request);
    }
    // Drops the creation reference, and with it the chooser's hold on the request.
    g_object_unref(chooser);
}

}  // namespace webkit
