#include "engine/webkit/logins.h"

#include <utility>

#include "engine/loginsite.h"
#include "engine/ownpages.h"
#include "engine/questions.h"
#include "engine/webkit/profile.h"
#include "engine/webkit/tabview.h"

namespace webkit {

namespace {

const char* const world = "kormolens-logins";
const char* const handler = "kormolensLogins";

// Runs at the end of each main-frame document, in the program's own world:
// says once that the page has a password field shown (so the saved login is
// looked up), reports a form sent with a password in it, and fills a login
// given back into the page's first password field shown (and the user name
// into the last text field before it) while both are empty, on a page still
// of the origin the login is for.
const char* const page_script = R"(
var kormolensLogins = (function () {
  'use strict';
  function post(message) { window.webkit.messageHandlers.kormolensLogins.postMessage(message); }
  function shown(field) {
    if (field.disabled || field.readOnly || field.getClientRects().length === 0) return false;
    return getComputedStyle(field).visibility !== 'hidden';
  }
  function passwordFields(root) {
    return Array.prototype.filter.call(root.querySelectorAll('input'), function (f) { return f.type === 'password'; });
  }
  function userField(password) {
    var fields = (password.form || document).querySelectorAll('input');
    var user = null;
    for (var i = 0; i < fields.length && fields[i] !== password; i++)
      if (['text', 'email', 'tel'].indexOf(fields[i].type) >= 0 && shown(fields[i])) user = fields[i];
    return user;
  }
  function put(field, value) {
    field.value = value;
    field.dispatchEvent(new Event('input', {bubbles: true}));
    field.dispatchEvent(new Event('change', {bubbles: true}));
  }
  var told = false;
  function tell() {
    if (!told && passwordFields(document).some(shown)) {
      told = true;
      post({kind: 'form'});
    }
  }
  window.addEventListener('load', tell);
  document.addEventListener('focusin', function (event) {
    if (event.target.type === 'password') tell();
  }, true);
  document.addEventListener('submit', function (event) {
    var password = passwordFields(event.target).filter(function (f) { return f.value; })[0];
    if (!password) return;
    var user = userField(password);
    post({kind: 'submit', username: user ? user.value : '', password: password.value});
  }, true);
  tell();
  return {
    fill: function (origin, username, secret) {
      if (location.origin !== origin) return false;
      var password = passwordFields(document).filter(shown)[0];
      if (!password || password.value) return false;
      var user = userField(password);
      if (user && !user.value) put(user, username);
      put(password, secret);
      return true;
    }
  };
})();
)";

std::string property(JSCValue* object, const char* name)
{
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::string text;
    if (jsc_value_is_string(value)) {
        gchar* chars = jsc_value_to_string(value);
        text = chars;
        g_free(chars);
    }
    g_object_unref(value);
    return text;
}

}  // namespace

Logins::Logins(TabView& tab)
    : tab_(tab),
      script_(webkit_user_script_new_for_world(page_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, world, nullptr, nullptr))
{
}

Logins::~Logins()
{
    for (auto& [manager, view] : views_) {
        g_signal_handlers_disconnect_by_data(manager, this);
        g_signal_handlers_disconnect_by_data(view, this);
    }
    webkit_user_script_unref(script_);
}

void Logins::attach(WebKitWebView* view)
{
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    if (views_.count(manager))
        return;
    views_[manager] = view;
    webkit_user_content_manager_add_script(manager, script_);
    g_signal_connect(manager, (std::string("script-message-received::") + handler).c_str(),
                     G_CALLBACK(&Logins::on_message), this);
    webkit_user_content_manager_register_script_message_handler_in_world(manager, handler, world);
}

void Logins::detach(WebKitWebView* view)
{
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    g_signal_handlers_disconnect_by_data(manager, this);
    g_signal_handlers_disconnect_by_data(view, this);
    webkit_user_content_manager_unregister_script_message_handler_in_world(manager, handler, world);
    webkit_user_content_manager_remove_script(manager, script_);
    views_.erase(manager);
    pages_.erase(view);
}

void Logins::load_changed(WebKitWebView* view, WebKitLoadEvent event)
{
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    const gchar* uri = webkit_web_view_get_uri(view);
    Page page{loginsite::site_of(uri ? uri : ""), {}};
    if (!page.site.empty()) {
        WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
        gchar* text = webkit_security_origin_to_string(origin);
        page.origin = text ? text : "";
        g_free(text);
        webkit_security_origin_unref(origin);
    }
    pages_[view] = page;
}

void Logins::on_message(WebKitUserContentManager* manager, WebKitJavascriptResult* message, Logins* self)
{
    auto view = self->views_.find(manager);
    if (view == self->views_.end())
        return;
    auto page = self->pages_.find(view->second);
    if (page == self->pages_.end() || page->second.site.empty())
        return;
    JSCValue* value = webkit_javascript_result_get_js_value(message);
    if (!jsc_value_is_object(value))
        return;
    const std::string kind = property(value, "kind");
    if (kind == "form") {
        self->fill(view->second, page->second);
    } else if (kind == "submit" && view->second == self->tab_.shown()) {
        SecretStore::Login sent{property(value, "username"), property(value, "password")};
        if (!sent.password.empty())
            self->offer(page->second, sent, ++self->submissions_);
    }
}

// Looks the site's login up and hands it to the page's script, which fills
// it in only while the page is still of the site.
void Logins::fill(WebKitWebView* view, const Page& page)
{
    std::weak_ptr<bool> alive = alive_;
    GObject* held = G_OBJECT(g_object_ref(view));
    tab_.profile().secrets()->look_up(page.site, [this, alive, held, page](const SecretStore::Saved& saved) {
        if (alive.lock()) {
            tell_if_unreachable(saved);
            auto now = pages_.find(WEBKIT_WEB_VIEW(held));
            if (!saved.logins.empty() && now != pages_.end() && now->second.site == page.site) {
                const SecretStore::Login& login = saved.logins.front();
                GVariantDict arguments;
                g_variant_dict_init(&arguments, nullptr);
                g_variant_dict_insert(&arguments, "origin", "s", page.origin.c_str());
                g_variant_dict_insert(&arguments, "username", "s", login.username.c_str());
                g_variant_dict_insert(&arguments, "secret", "s", login.password.c_str());
                webkit_web_view_call_async_javascript_function(
                    WEBKIT_WEB_VIEW(held), "return kormolensLogins.fill(origin, username, secret);", -1,
                    g_variant_dict_end(&arguments), world, nullptr, nullptr, nullptr, nullptr);
            }
        }
        g_object_unref(held);
    });
}

// Offers the login unless it is saved already or the site is one never to
// offer saving for.
void Logins::offer(const Page& page, const SecretStore::Login& sent, unsigned submission)
{
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<SecretStore> store = tab_.profile().secrets();
    store->look_up(page.site, [this, alive, store, page, sent, submission](const SecretStore::Saved& saved) {
        if (!alive.lock())
            return;
        tell_if_unreachable(saved);
        if (!saved.reachable || saved.never)
            return;
        for (const SecretStore::Login& login : saved.logins)
            if (login.username == sent.username && login.password == sent.password)
                return;
        WebView::Question offer = questions::password_offer(
            loginsite::host_of(page.site), [this, alive, store, site = page.site, sent](bool save) {
                auto done = [this, alive](bool saved) {
                    if (!saved && alive.lock())
                        tab_.tell_status(ownpages::password_not_saved_notice);
                };
                if (save)
                    store->save(site, sent, done);
                else
                    store->never(site, done);
            });
        present(offer, submission);
    });
}

void Logins::present(const WebView::Question& offer, unsigned submission)
{
    if (submission == kept_)
        return;
    if (submission == held_)
        waiting_ = offer;
    else
        tab_.ask(offer);
}

void Logins::form_held()
{
    held_ = submissions_;
    waiting_.reset();
}

void Logins::form_answered(bool sent)
{
    const unsigned submission = std::exchange(held_, 0);
    std::optional<WebView::Question> offer = std::exchange(waiting_, std::nullopt);
    if (!sent)
        kept_ = submission;
    else if (offer)
        tab_.ask(*offer);
}

void Logins::tell_if_unreachable(const SecretStore::Saved& saved)
{
    if (!saved.reachable && tab_.profile().secrets()->take_unreachable_notice())
        tab_.tell_status(ownpages::no_secret_store_notice);
}

}  // namespace webkit
