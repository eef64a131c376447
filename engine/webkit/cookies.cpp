#include "engine/webkit/cookies.h"

#include <utility>

namespace webkit {

namespace {

cookiestore::Cookie from_engine(SoupCookie* cookie)
{
    int same_site = 0;
    switch (soup_cookie_get_same_site_policy(cookie)) {
    case SOUP_SAME_SITE_POLICY_NONE:
        break;
    case SOUP_SAME_SITE_POLICY_LAX:
        same_site = 1;
        break;
    case SOUP_SAME_SITE_POLICY_STRICT:
        same_site = 2;
        break;
    }
    return {soup_cookie_get_name(cookie),
            soup_cookie_get_value(cookie),
            soup_cookie_get_domain(cookie),
            soup_cookie_get_path(cookie),
            g_date_time_to_unix(soup_cookie_get_expires(cookie)),
            soup_cookie_get_secure(cookie) != FALSE,
            soup_cookie_get_http_only(cookie) != FALSE,
            same_site};
}

SoupCookie* to_engine(const cookiestore::Cookie& kept)
{
    SoupCookie* cookie =
        soup_cookie_new(kept.name.c_str(), kept.value.c_str(), kept.host.c_str(), kept.path.c_str(), -1);
    GDateTime* expires = g_date_time_new_from_unix_utc(kept.expiry);
    soup_cookie_set_expires(cookie, expires);
    g_date_time_unref(expires);
    soup_cookie_set_secure(cookie, kept.secure);
    soup_cookie_set_http_only(cookie, kept.http_only);
    soup_cookie_set_same_site_policy(cookie, kept.same_site == 2   ? SOUP_SAME_SITE_POLICY_STRICT
                                             : kept.same_site == 1 ? SOUP_SAME_SITE_POLICY_LAX
                                                                   : SOUP_SAME_SITE_POLICY_NONE);
    return cookie;
}

}  // namespace

// An answer the engine owes: the cookies' owner, or null once it is gone.
struct Cookies::Asked {
    Cookies* owner;
};

Cookies::Cookies(WebKitWebsiteDataManager* manager, const std::string& path)
    : manager_(webkit_website_data_manager_get_cookie_manager(manager)), store_(path)
{
    written_ = store_.load(g_get_real_time() / G_USEC_PER_SEC);
    GList* cookies = nullptr;
    for (auto kept = written_.rbegin(); kept != written_.rend(); ++kept)
        cookies = g_list_prepend(cookies, to_engine(*kept));
    // Sent before any view exists, so ahead of any page's request. The
    // engine starts without cookies and takes no empty list.
    if (cookies)
        webkit_cookie_manager_replace_cookies(manager_, cookies, nullptr, nullptr, nullptr);
    g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    g_signal_connect(manager_, "changed", G_CALLBACK(changed), this);
}

Cookies::~Cookies()
{
    g_signal_handlers_disconnect_by_data(manager_, this);
    if (asked_)
        asked_->owner = nullptr;
}

void Cookies::changed(WebKitCookieManager*, Cookies* self)
{
    self->ask();
}

// Asks the engine for its cookies; a change while it answers asks again
// after, so that the last state is the one written.
void Cookies::ask()
{
    if (asked_) {
        changed_again_ = true;
        return;
    }
    changed_again_ = false;
    asked_ = new Asked{this};
    webkit_cookie_manager_get_all_cookies(manager_, nullptr, got, asked_);
}

void Cookies::got(GObject* manager, GAsyncResult* result, gpointer data)
{
    auto* asked = static_cast<Asked*>(data);
    GError* error = nullptr;
    GList* cookies = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(manager), result, &error);
    Cookies* self = std::exchange(asked->owner, nullptr);
    delete asked;
    if (self) {
        self->asked_ = nullptr;
        // No answer (a network process that ended) is not "no cookies":
        // the file keeps what it has.
        if (!error)
            self->write(cookies);
        if (self->changed_again_)
            self->ask();
    }
    g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    if (error)
        g_error_free(error);
}

// Writes what changed since the last write. Cookies that end with the
// session are not kept; what could not be written is tried with the next
// change.
void Cookies::write(GList* cookies)
{
    std::vector<cookiestore::Cookie> now;
    for (GList* item = cookies; item; item = item->next)
        if (soup_cookie_get_expires(static_cast<SoupCookie*>(item->data)))
            now.push_back(from_engine(static_cast<SoupCookie*>(item->data)));
    if (store_.save(cookiestore::changes(written_, now)))
        written_ = std::move(now);
}

}  // namespace webkit
