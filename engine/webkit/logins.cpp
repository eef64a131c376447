#include "engine/webkit/logins.h"

#include <algorithm>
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
// looked up), reports a form sent with a password in it, and tells of every
// password a form sends (an address that carries one is not kept in the
// history).
//
// The saved login given back is kept here, out of the page's reach, and put
// into the form only when the user acts on its user or password field: a
// press of the mouse button in it, or Enter or Down in it (also when the
// press came just before the login, the field still having the keyboard). It
// goes only into fields the user sees (big enough, not transparent, the
// field itself under the points the user would press: not off the page, not
// clipped, not under something else) of a form that sends to the page's own
// site, and while both are empty. The page's own shadowing of a form's
// properties (an <input name="action">) is gone round through the
// prototypes of this world.
const char* const page_script = R"(
(function () {
  'use strict';
  var formAction = Object.getOwnPropertyDescriptor(HTMLFormElement.prototype, 'action').get;
  var formElements = Object.getOwnPropertyDescriptor(HTMLFormElement.prototype, 'elements').get;
  var login = null, wanted = null;
  function post(message) { return window.webkit.messageHandlers.kormolensLogins.postMessage(message); }
  function shown(field) {
    if (field.disabled || field.readOnly || field.getClientRects().length === 0) return false;
    return getComputedStyle(field).visibility !== 'hidden';
  }
  // The points of the field a press would be at, the middle first: how
  // many of them show something else.
  function covered(field) {
    var box = field.getBoundingClientRect();
    return [[0.5, 0.5], [0.15, 0.2], [0.85, 0.2], [0.15, 0.8], [0.85, 0.8]].map(function (p) {
      return document.elementFromPoint(box.left + box.width * p[0], box.top + box.height * p[1]) !== field;
    });
  }
  // What lets presses through to the field (pointer-events: none) covers
  // it all the same: it is made to take them for a moment and the field
  // looked at again. A label floating over a part of the field, as some
  // forms have, leaves its middle and most of it free.
  function coveredByWhatLetsPressesThrough(field) {
    var through = Array.prototype.filter.call(document.querySelectorAll('*'), function (e) {
      return getComputedStyle(e).pointerEvents === 'none';
    });
    if (!through.length) return false;
    var styles = through.map(function (e) { return e.getAttribute('style'); });
    through.forEach(function (e) { e.style.setProperty('pointer-events', 'auto', 'important'); });
    try {
      var points = covered(field);
      return points[0] || points.filter(Boolean).length >= 3;
    } finally {
      through.forEach(function (e, i) {
        if (styles[i] === null) e.removeAttribute('style'); else e.setAttribute('style', styles[i]);
      });
    }
  }
  function seen(field) {
    if (!shown(field)) return false;
    var box = field.getBoundingClientRect();
    if (box.width < 8 || box.height < 8) return false;
    for (var e = field; e; e = e.parentElement)
      if (parseFloat(getComputedStyle(e).opacity) < 0.5) return false;
    return !covered(field).some(Boolean) && !coveredByWhatLetsPressesThrough(field);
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
  function sendsHome(form) {
    if (!form) return true;
    var targets = [formAction.call(form)];
    Array.prototype.forEach.call(formElements.call(form), function (e) {
      if (e.hasAttribute('formaction')) targets.push(e.formAction);
    });
    return targets.every(function (target) {
      try { return new URL(target, document.baseURI).origin === location.origin; } catch (error) { return false; }
    });
  }
  function put(field, value) {
    field.value = value;
    field.dispatchEvent(new Event('input', {bubbles: true}));
    field.dispatchEvent(new Event('change', {bubbles: true}));
  }
  // The password field the user acted on, or the one whose user field it is.
  function passwordFor(field) {
    if (!(field instanceof HTMLInputElement)) return null;
    if (field.type === 'password') return field;
    return passwordFields(field.form || document).filter(function (p) { return userField(p) === field; })[0] || null;
  }
  function act(field) {
    var password = passwordFor(field);
    if (!password) return;
    if (!login) { wanted = field; return; }
    var user = userField(password);
    if (password.value || !seen(password) || !sendsHome(password.form)) return;
    if (user && !user.value && seen(user)) put(user, login.username);
    put(password, login.secret);
  }
  var told = false;
  function tell() {
    if (!told && passwordFields(document).some(shown)) {
      told = true;
      post({kind: 'form'}).then(arm);
    }
  }
  window.addEventListener('load', tell);
  document.addEventListener('focusin', function (event) {
    if (event.target.type === 'password') tell();
  }, true);
  window.addEventListener('mousedown', function (event) {
    if (event.isTrusted && event.button === 0) act(event.target);
  }, true);
  window.addEventListener('keydown', function (event) {
    if (event.isTrusted && (event.key === 'Enter' || event.key === 'ArrowDown')) act(event.target);
  }, true);
  document.addEventListener('submit', function (event) {
    var password = passwordFields(event.target).filter(function (f) { return f.value; })[0];
    if (!password) return;
    var user = userField(password);
    post({kind: 'submit', username: user ? user.value : '', password: password.value});
  }, true);
  window.addEventListener('formdata', function (event) {
    if (!(event.target instanceof HTMLFormElement)) return;
    passwordFields(event.target).forEach(function (f) {
      if (f.value) post({kind: 'sent', password: f.value});
    });
  }, true);
  // The login given is kept until the program says the saved logins have
  // changed (its answer to the watch), and is then asked for again.
  function arm(given) {
    if (!given || location.origin !== given.origin) return;
    login = {username: given.username, secret: given.secret};
    if (wanted && document.activeElement === wanted) act(wanted);
    wanted = null;
    post({kind: 'watch'}).then(function () {
      login = null;
      post({kind: 'form'}).then(arm);
    });
  }
  tell();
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
    for (auto& [view, replies] : watches_)
        for (WebKitScriptMessageReply* reply : replies)
            webkit_script_message_reply_unref(reply);
    watches_.clear();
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
    g_signal_connect(manager, (std::string("script-message-with-reply-received::") + handler).c_str(),
                     G_CALLBACK(&Logins::on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler, world);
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
    release_watches(view);
}

// The pages of the view holding a login are answered: one still on show
// asks for its site's login again.
void Logins::release_watches(WebKitWebView* view)
{
    auto watching = watches_.find(view);
    if (watching == watches_.end())
        return;
    const std::vector<WebKitScriptMessageReply*> replies = std::move(watching->second);
    watches_.erase(watching);
    // A reply let go unanswered answers with undefined.
    for (WebKitScriptMessageReply* reply : replies)
        webkit_script_message_reply_unref(reply);
}

void Logins::saved_changed()
{
    ++saved_changes_;
    std::vector<WebKitWebView*> watching;
    for (const auto& [view, replies] : watches_)
        watching.push_back(view);
    for (WebKitWebView* view : watching)
        release_watches(view);
}

void Logins::load_changed(WebKitWebView* view, WebKitLoadEvent event)
{
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    // The page that held a login is gone.
    release_watches(view);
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

// Every message is answered; only the one telling of a login form with the
// site's login (when there is one), the others with nothing.
gboolean Logins::on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                            Logins* self)
{
    const std::string kind = jsc_value_is_object(value) ? property(value, "kind") : "";
    auto view = self->views_.find(manager);
    auto page = view == self->views_.end() ? self->pages_.end() : self->pages_.find(view->second);
    if (kind == "form" && page != self->pages_.end() && !page->second.site.empty()) {
        self->arm(view->second, page->second, jsc_value_get_context(value), reply);
        return TRUE;
    }
    if (kind == "watch" && page != self->pages_.end()) {
        self->watches_[view->second].push_back(webkit_script_message_reply_ref(reply));
        return TRUE;
    }
    JSCValue* nothing = jsc_value_new_null(jsc_value_get_context(value));
    webkit_script_message_reply_return_value(reply, nothing);
    g_object_unref(nothing);
    if (page == self->pages_.end() || page->second.site.empty())
        return TRUE;
    if (kind == "sent") {
        self->note_sent(property(value, "password"));
    } else if (kind == "submit" && view->second == self->tab_.shown()) {
        SecretStore::Login sent{property(value, "username"), property(value, "password")};
        if (!sent.password.empty())
            self->offer(page->second, sent, ++self->submissions_);
    }
    return TRUE;
}

// Looks the site's login up and gives it to the page's script as the answer
// to its message, which it keeps for the user while the page is still of
// the site. An answer, not a script run in the page: that would take the
// user's click away from the page (its right to go full screen, say).
// A look-up the deletion of a saved login overtook is made again.
void Logins::arm(WebKitWebView* view, const Page& page, JSCContext* message_context, WebKitScriptMessageReply* reply)
{
    std::weak_ptr<bool> alive = alive_;
    GObject* held = G_OBJECT(g_object_ref(view));
    JSCContext* context = JSC_CONTEXT(g_object_ref(message_context));
    webkit_script_message_reply_ref(reply);
    tab_.profile().secrets()->look_up(page.site, [this, alive, held, page, context, reply,
                                                  asked = saved_changes_](const SecretStore::Saved& saved) {
        JSCValue* answer = jsc_value_new_null(context);
        if (alive.lock() && asked != saved_changes_) {
            arm(WEBKIT_WEB_VIEW(held), page, context, reply);
        } else if (alive.lock()) {
            tell_if_unreachable(saved);
            auto now = pages_.find(WEBKIT_WEB_VIEW(held));
            if (!saved.logins.empty() && now != pages_.end() && now->second.site == page.site) {
                g_object_unref(answer);
                answer = jsc_value_new_object(context, nullptr, nullptr);
                const SecretStore::Login& login = saved.logins.front();
                for (auto [name, text] : {std::pair{"origin", &page.origin}, {"username", &login.username},
                                          {"secret", &login.password}}) {
                    JSCValue* field = jsc_value_new_string(context, text->c_str());
                    jsc_value_object_set_property(answer, name, field);
                    g_object_unref(field);
                }
            }
        }
        if (!alive.lock() || asked == saved_changes_)
            webkit_script_message_reply_return_value(reply, answer);
        g_object_unref(answer);
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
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
    if (submission == held_) {
        waiting_ = offer;
    } else {
        offered_ = submission;
        offered_question_ = tab_.ask(offer);
        offered_offer_ = offer;
    }
}

void Logins::form_held()
{
    held_ = submissions_;
    waiting_.reset();
    // The secret store may answer before the engine asks whether the form
    // may go: an offer already made for the login held waits for the answer
    // as well.
    if (offered_ == held_ && offered_offer_) {
        tab_.take_back(offered_question_);
        waiting_ = std::exchange(offered_offer_, std::nullopt);
    }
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

void Logins::note_sent(const std::string& password)
{
    if (password.empty())
        return;
    sent_.push_back(password);
    if (sent_.size() > 8)
        sent_.pop_front();
}

std::string Logins::history_address(const std::string& uri) const
{
    GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!parsed)
        return uri;
    bool carries = false;
    if (const gchar* query = g_uri_get_query(parsed)) {
        GHashTable* fields = g_uri_parse_params(query, -1, "&;", G_URI_PARAMS_WWW_FORM, nullptr);
        if (fields) {
            GHashTableIter each;
            gpointer value = nullptr;
            g_hash_table_iter_init(&each, fields);
            while (!carries && g_hash_table_iter_next(&each, nullptr, &value))
                carries = std::find(sent_.begin(), sent_.end(), static_cast<const char*>(value)) != sent_.end();
            g_hash_table_unref(fields);
        }
    }
    std::string kept = uri;
    if (carries) {
        GUri* bare = g_uri_build(G_URI_FLAGS_ENCODED, g_uri_get_scheme(parsed), g_uri_get_userinfo(parsed),
                                 g_uri_get_host(parsed), g_uri_get_port(parsed), g_uri_get_path(parsed), nullptr,
                                 nullptr);
        gchar* text = g_uri_to_string(bare);
        kept = text;
        g_free(text);
        g_uri_unref(bare);
    }
    g_uri_unref(parsed);
    return kept;
}

void Logins::tell_if_unreachable(const SecretStore::Saved& saved)
{
    if (!saved.reachable && tab_.profile().secrets()->take_unreachable_notice())
        tab_.tell_status(ownpages::no_secret_store_notice);
}

}  // namespace webkit
