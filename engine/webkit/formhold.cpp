#include "engine/webkit/formhold.h"

#include <utility>

#include "engine/questions.h"
#include "engine/webkit/logins.h"
#include "engine/webkit/pagescript.h"
#include "engine/webkit/tabview.h"

namespace webkit {

namespace {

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

}  // namespace

FormHold::~FormHold()
{
    release_form(false);
    for (WebKitUserContentManager* manager : managers_) {
        g_signal_handlers_disconnect_by_data(manager, this);
        g_object_unref(manager);
    }
}

void FormHold::attach(WebKitWebView* view)
{
    watch_forms(view);
}

// The script goes into each content manager once (a page's new window has a
// manager of its own), and the tab listens to each once.
void FormHold::watch_forms(WebKitWebView* view)
{
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    if (!g_object_get_data(G_OBJECT(manager), watched_key)) {
        g_object_set_data(G_OBJECT(manager), watched_key, GINT_TO_POINTER(1));
        add_page_script(manager, password_script, handler);
    }
    if (managers_.insert(manager).second) {
        g_object_ref(manager);
        g_signal_connect(manager, (std::string("script-message-received::") + handler).c_str(),
                         G_CALLBACK(&FormHold::on_password_form), this);
    }
}

// A new page: what was sent before is not its form's, and a form held for
// the page on show goes unsent.
void FormHold::load_changed(WebKitWebView* view, WebKitLoadEvent event)
{
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    password_sent_ = false;
    if (password_load_ == view)
        password_load_ = nullptr;
    if (view == tab_.shown())
        refuse_form();
}

void FormHold::on_password_form(WebKitUserContentManager*, WebKitJavascriptResult*, FormHold* self)
{
    self->password_sent_ = true;
}

// The form's navigation comes after its "formdata": a form with a password
// that is to go to an HTTP address waits for the user. A window out of sight
// cannot ask, and sends nothing.
bool FormHold::decide(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return false;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (webkit_navigation_action_is_redirect(action)) {
        if (!resends_password_to_http(view, action))
            return false;
        hold_or_drop(view, decision, uri);
        return true;
    }
    const WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
    if (kind != WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED && kind != WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED)
        return false;
    const bool password = std::exchange(password_sent_, false);
    // Kept until the view's next page: a form the page sends into a frame
    // meanwhile does not end the password form's load.
    if (password)
        password_load_ = view;
    if (!password || !uri || g_strcmp0(g_uri_peek_scheme(uri), "http") != 0)
        return false;
    hold_or_drop(view, decision, uri);
    return true;
}

// A server may answer a form with a redirect that sends the form's data on
// (307, 308: the same method and body) to an address of its choosing.
bool FormHold::resends_password_to_http(WebKitWebView* view, WebKitNavigationAction* action) const
{
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const gchar* uri = webkit_uri_request_get_uri(request);
    const gchar* method = webkit_uri_request_get_http_method(request);
    return view == password_load_ && uri && g_strcmp0(g_uri_peek_scheme(uri), "http") == 0 && method &&
           g_ascii_strcasecmp(method, "GET") != 0 && g_ascii_strcasecmp(method, "HEAD") != 0;
}

void FormHold::hold_or_drop(WebKitWebView* view, WebKitPolicyDecision* decision, const std::string& target)
{
    if (view == tab_.shown())
        hold_form(decision, target);
    else
        webkit_policy_decision_ignore(decision);
}

void FormHold::hold_form(WebKitPolicyDecision* decision, const std::string& target)
{
    refuse_form();
    held_form_ = WEBKIT_POLICY_DECISION(g_object_ref(decision));
    tab_.logins().form_held();
    form_question_ = tab_.ask(questions::held_form(target, [this, decision](bool send) {
        // The row's answer for the form still held; it takes the question away itself.
        if (held_form_ != decision)
            return;
        form_question_ = 0;
        answer_form(send);
    }));
}

void FormHold::refuse_form()
{
    answer_form(false);
}

void FormHold::answer_form(bool send)
{
    if (!held_form_)
        return;
    release_form(send);
    tab_.logins().form_answered(send);
}

void FormHold::release_form(bool send)
{
    if (!held_form_)
        return;
    WebKitPolicyDecision* decision = std::exchange(held_form_, nullptr);
    tab_.take_back(std::exchange(form_question_, 0));
    if (send)
        webkit_policy_decision_use(decision);
    else
        webkit_policy_decision_ignore(decision);
    g_object_unref(decision);
}

}  // namespace webkit
