#include "engine/webkit/whereabouts.h"

#include <optional>
#include <utility>

#include "engine/ownpages.h"
#include "engine/webkit/view.h"
#include "engine/whereami.h"

namespace webkit {

namespace {

// A world of the program's own, which the page's scripts cannot reach: they
// can neither post in its name nor take its listener away.
constexpr const char* world = "kormolens";
constexpr const char* handler = "kormolensPassword";
constexpr const char* watched_key = "kormolens-password-forms";

// Every form submission, the script's own submit() included, first gathers
// the form's fields and tells of it with "formdata", on the window first.
constexpr const char* password_script = R"JS(
addEventListener("formdata", (event) => {
    const form = event.target;
    if (!(form instanceof HTMLFormElement))
        return;
    for (const field of form.elements) {
        if (field instanceof HTMLInputElement && field.type === "password") {
            webkit.messageHandlers.kormolensPassword.postMessage(true);
            return;
        }
    }
}, true);
)JS";

std::optional<ownpages::Certificate> valid_certificate(WebKitWebView* view)
{
    GTlsCertificate* certificate = nullptr;
    GTlsCertificateFlags errors = G_TLS_CERTIFICATE_NO_FLAGS;
    if (!webkit_web_view_get_tls_info(view, &certificate, &errors) || !certificate || errors != 0)
        return std::nullopt;
    return ownpages::certificate_of(certificate);
}

}  // namespace

Whereabouts::~Whereabouts()
{
    release_form(false);
    for (WebKitUserContentManager* manager : managers_) {
        g_signal_handlers_disconnect_by_data(manager, this);
        g_object_unref(manager);
    }
}

void Whereabouts::attach(WebKitWebView* view)
{
    pages_[view] = {};
    g_signal_connect(view, "notify::uri", G_CALLBACK(&Whereabouts::on_uri), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(&Whereabouts::on_load_changed), this);
    g_signal_connect(view, "insecure-content-detected", G_CALLBACK(&Whereabouts::on_insecure_content), this);
    g_signal_connect(view, "mouse-target-changed", G_CALLBACK(&Whereabouts::on_mouse_target), this);
    g_signal_connect(view, "leave-notify-event", G_CALLBACK(&Whereabouts::on_pointer_left), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(&Whereabouts::on_decide_policy), this);
    watch_forms(view);
}

void Whereabouts::detach(WebKitWebView* view)
{
    g_signal_handlers_disconnect_by_data(view, this);
    pages_.erase(view);
    if (password_load_ == view)
        password_load_ = nullptr;
}

// The script goes into each content manager once (a page's new window has a
// manager of its own), and the tab listens to each once.
void Whereabouts::watch_forms(WebKitWebView* view)
{
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    if (!g_object_get_data(G_OBJECT(manager), watched_key)) {
        g_object_set_data(G_OBJECT(manager), watched_key, GINT_TO_POINTER(1));
        WebKitUserScript* script =
            webkit_user_script_new_for_world(password_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, script);
        webkit_user_script_unref(script);
        webkit_user_content_manager_register_script_message_handler_in_world(manager, handler, world);
    }
    if (managers_.insert(manager).second) {
        g_object_ref(manager);
        g_signal_connect(manager, (std::string("script-message-received::") + handler).c_str(),
                         G_CALLBACK(&Whereabouts::on_password_form), this);
    }
}

void Whereabouts::shown(WebKitWebView* view)
{
    refuse_form();
    hover("");
    report(view);
}

// The address changes without a load when the page moves within itself
// (a fragment, the history API); it is the page's address once it is the
// history's current entry. While a load is on its way the address is the
// one asked for, which is not yet where the tab is.
void Whereabouts::on_uri(WebKitWebView* view, GParamSpec*, Whereabouts* self)
{
    WebKitBackForwardListItem* current =
        webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view));
    const gchar* uri = webkit_web_view_get_uri(view);
    if (!current || !uri || g_strcmp0(webkit_back_forward_list_item_get_uri(current), uri) != 0)
        return;
    auto page = self->pages_.find(view);
    if (page == self->pages_.end() || page->second.address == uri)
        return;
    page->second.address = uri;
    self->report(view);
}

void Whereabouts::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, Whereabouts* self)
{
    if (event == WEBKIT_LOAD_COMMITTED)
        self->committed(view);
}

void Whereabouts::committed(WebKitWebView* view)
{
    const gchar* uri = webkit_web_view_get_uri(view);
    pages_[view] = {uri ? uri : "", false};
    password_sent_ = false;
    if (password_load_ == view)
        password_load_ = nullptr;
    if (view != tab_.view_)
        return;
    refuse_form();
    hover("");
    report(view);
}

void Whereabouts::on_insecure_content(WebKitWebView* view, WebKitInsecureContentEvent, Whereabouts* self)
{
    auto page = self->pages_.find(view);
    if (page == self->pages_.end() || page->second.insecure_content)
        return;
    page->second.insecure_content = true;
    self->report(view);
}

void Whereabouts::report(WebKitWebView* view)
{
    auto page = pages_.find(view);
    if (view != tab_.view_ || page == pages_.end())
        return;
    tab_.location_change_.emit(page->second.address);
    tab_.security_change_.emit(
        whereami::security_of(page->second.address, valid_certificate(view), page->second.insecure_content));
}

void Whereabouts::on_mouse_target(WebKitWebView* view, WebKitHitTestResult* hit, guint, Whereabouts* self)
{
    if (view != self->tab_.view_)
        return;
    const gchar* link =
        webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
    self->hover(link ? link : "");
}

gboolean Whereabouts::on_pointer_left(GtkWidget*, GdkEvent*, Whereabouts* self)
{
    self->hover("");
    return FALSE;
}

void Whereabouts::hover(const std::string& uri)
{
    if (uri == hovered_)
        return;
    hovered_ = uri;
    tab_.link_hover_.emit(uri);
}

void Whereabouts::on_password_form(WebKitUserContentManager*, WebKitJavascriptResult*, Whereabouts* self)
{
    self->password_sent_ = true;
}

// The form's navigation comes after its "formdata": a form with a password
// that is to go to an HTTP address waits for the user. A window out of sight
// cannot ask, and sends nothing.
gboolean Whereabouts::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, Whereabouts* self)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (webkit_navigation_action_is_redirect(action)) {
        if (!self->resends_password_to_http(view, action))
            return FALSE;
        self->hold_or_drop(view, decision, uri);
        return TRUE;
    }
    const WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
    if (kind != WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED && kind != WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED)
        return FALSE;
    const bool password = std::exchange(self->password_sent_, false);
    // Kept until the view's next page: a form the page sends into a frame
    // meanwhile does not end the password form's load.
    if (password)
        self->password_load_ = view;
    if (!password || !uri || g_strcmp0(g_uri_peek_scheme(uri), "http") != 0)
        return FALSE;
    self->hold_or_drop(view, decision, uri);
    return TRUE;
}

// A server may answer a form with a redirect that sends the form's data on
// (307, 308: the same method and body) to an address of its choosing.
bool Whereabouts::resends_password_to_http(WebKitWebView* view, WebKitNavigationAction* action) const
{
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const gchar* uri = webkit_uri_request_get_uri(request);
    const gchar* method = webkit_uri_request_get_http_method(request);
    return view == password_load_ && uri && g_strcmp0(g_uri_peek_scheme(uri), "http") == 0 && method &&
           g_ascii_strcasecmp(method, "GET") != 0 && g_ascii_strcasecmp(method, "HEAD") != 0;
}

void Whereabouts::hold_or_drop(WebKitWebView* view, WebKitPolicyDecision* decision, const std::string& target)
{
    if (view == tab_.view_)
        hold_form(decision, target);
    else
        webkit_policy_decision_ignore(decision);
}

void Whereabouts::hold_form(WebKitPolicyDecision* decision, const std::string& target)
{
    refuse_form();
    if (!form_bar_)
        build_bar();
    held_form_ = WEBKIT_POLICY_DECISION(g_object_ref(decision));
    tab_.logins_.form_held();
    form_bar_->text.set_text(whereami::password_question(target));
    form_bar_->bar.show();
    form_bar_->keep->grab_focus();
    form_bar_->keep->grab_default();
}

void Whereabouts::refuse_form()
{
    answer_form(false);
}

void Whereabouts::answer_form(bool send)
{
    if (!held_form_)
        return;
    release_form(send);
    tab_.logins_.form_answered(send);
}

void Whereabouts::release_form(bool send)
{
    if (!held_form_)
        return;
    WebKitPolicyDecision* decision = std::exchange(held_form_, nullptr);
    form_bar_->bar.hide();
    if (send)
        webkit_policy_decision_use(decision);
    else
        webkit_policy_decision_ignore(decision);
    g_object_unref(decision);
}

void Whereabouts::build_bar()
{
    form_bar_ = std::make_unique<FormBar>();
    FormBar& f = *form_bar_;
    f.bar.set_message_type(Gtk::MESSAGE_WARNING);
    f.text.set_line_wrap(true);
    f.text.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    f.text.set_xalign(0);
    f.text.set_max_width_chars(100);
    dynamic_cast<Gtk::Box&>(*f.bar.get_content_area()).pack_start(f.text, Gtk::PACK_SHRINK);
    f.text.show();
    f.keep = f.bar.add_button("Neodesílat", Gtk::RESPONSE_CANCEL);
    f.send = f.bar.add_button("Odeslat", Gtk::RESPONSE_OK);
    f.keep->set_can_default(true);
    f.bar.get_accessible()->set_role(Atk::ROLE_INFO_BAR);
    f.bar.signal_response().connect([this](int response) { answer_form(response == Gtk::RESPONSE_OK); });
    tab_.box_.pack_start(f.bar, Gtk::PACK_SHRINK);
    tab_.box_.reorder_child(f.bar, 0);
    f.bar.set_no_show_all(true);
}

}  // namespace webkit
