#include "engine/webkit/cookies.h"

#include <glibmm/main.h>

#include <algorithm>
#include <chrono>
#include <memory>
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

// The address's host; empty when it has none.
std::string host_of(const std::string& address)
{
    GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
    const std::string host = uri && g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
    if (uri)
        g_uri_unref(uri);
    return host;
}

// Whether the engine sends the cookie to the host.
bool sent_to(const cookiestore::Cookie& kept, const std::string& host)
{
    if (host.empty())
        return false;
    SoupCookie* cookie = to_engine(kept);
    const bool sent = soup_cookie_domain_matches(cookie, host.c_str());
    soup_cookie_free(cookie);
    return sent;
}

}  // namespace

// An answer the engine owes: the cookies' owner, or null once it is gone.
struct Cookies::Asked {
    Cookies* owner;
};

// Replies the engine owes to cookies given, and their owner (null once gone).
struct Cookies::Taking {
    Cookies* owner;
    long left;
    bool list;  // the first cookies, as one list
};

// How long the engine's answer is waited for at the end, and how long the
// cookies read from the file are waited for at start (they have been read
// while the windows were built, so usually they are there).
constexpr unsigned last_answer_ms = 1000;
constexpr std::chrono::milliseconds reading_wait{2000};
// Changes within this long of the first are written together. Then, while
// a page is busy, the fetch is looked at again this often, and waits this
// long at most after the first change.
constexpr unsigned grouping_ms = 50;
constexpr unsigned busy_again_ms = 100;
constexpr gint64 held_most_us = 5 * G_USEC_PER_SEC;
// How many of the cookies not given at start the engine is given at a time.
constexpr std::size_t cookies_a_batch = 200;

Cookies::Cookies(WebKitWebsiteDataManager* manager, cookiestore::Store& store, const std::string& first_address,
                 std::function<bool()> busy)
    : manager_(webkit_website_data_manager_get_cookie_manager(manager)), store_(store), busy_(std::move(busy))
{
    // Sent before the first page is asked for, so ahead of its requests.
    // Cookies read later than that are added to what the engine has by then.
    std::weak_ptr<bool> alive = alive_;
    if (auto read = store_.loaded(reading_wait, [this, alive](std::vector<cookiestore::Cookie> late) {
            if (alive.lock())
                give_late(late);
        })) {
        const std::string host = host_of(first_address);
        std::vector<cookiestore::Cookie> first;
        for (cookiestore::Cookie& kept : *read)
            (sent_to(kept, host) ? first : rest_).push_back(std::move(kept));
        give_first(first);
    }
    rest_given_ = rest_.empty();
    g_signal_connect(manager_, "changed", G_CALLBACK(changed), this);
}

void Cookies::give_rest()
{
    if (!rest_given_)
        give_batch(rest_.size());
}

void Cookies::give_rest_in_batches()
{
    if (!rest_given_ && !taking_)
        give_batch(cookies_a_batch);
}

Cookies::~Cookies()
{
    grouping_.disconnect();
    g_signal_handlers_disconnect_by_data(manager_, this);
    if (asked_)
        asked_->owner = nullptr;
    if (taking_)
        taking_->owner = nullptr;
}

// The engine starts without cookies and takes no empty list. What it tells
// of them comes before its reply, which nothing else can come before: the
// first page is asked for after them.
void Cookies::give_first(const std::vector<cookiestore::Cookie>& cookies)
{
    GList* list = nullptr;
    for (auto kept = cookies.rbegin(); kept != cookies.rend(); ++kept)
        list = g_list_prepend(list, to_engine(*kept));
    if (list) {
        taking_ = new Taking{this, 1, true};
        webkit_cookie_manager_replace_cookies(manager_, list, nullptr, taken, taking_);
    }
    g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
}

void Cookies::give_late(const std::vector<cookiestore::Cookie>& cookies)
{
    for (const cookiestore::Cookie& kept : cookies) {
        SoupCookie* cookie = to_engine(kept);
        webkit_cookie_manager_add_cookie(manager_, cookie, nullptr, nullptr, nullptr);
        soup_cookie_free(cookie);
    }
}

// Gives the next `most` of the rest; a request asked for after them (a page,
// a fetch) is answered after the engine has them.
void Cookies::give_batch(std::size_t most)
{
    const std::size_t end = std::min(rest_.size(), rest_next_ + most);
    if (!taking_)
        taking_ = new Taking{this, 0, false};
    for (; rest_next_ < end; ++rest_next_, ++given_, ++taking_->left) {
        SoupCookie* cookie = to_engine(rest_[rest_next_]);
        webkit_cookie_manager_add_cookie(manager_, cookie, nullptr, taken, taking_);
        soup_cookie_free(cookie);
    }
    if (rest_next_ == rest_.size()) {
        rest_given_ = true;
        rest_ = {};
    }
}

void Cookies::taken(GObject* manager, GAsyncResult* result, gpointer data)
{
    auto* taking = static_cast<Taking*>(data);
    if (taking->list)
        webkit_cookie_manager_replace_cookies_finish(WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
    else
        webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
    if (--taking->left > 0)
        return;
    Cookies* self = taking->owner;
    delete taking;
    if (!self)
        return;
    self->taking_ = nullptr;
    if (self->rest_given_)
        self->all_taken();
    else if (self->rest_next_ > 0)
        self->give_batch(cookies_a_batch);
    else
        self->heard_ = 0;  // the first cookies taken; the rest waits
}

// Every cookie given is in the engine: what it told meanwhile beyond one
// change for each was a page's, and so is anything it told while the rest
// waited; the file is to see those. From now on every change is fetched.
void Cookies::all_taken()
{
    if (changed_before_ || heard_ != given_)
        fetch_later();
    else
        settle();
    given_ = heard_ = 0;
    changed_before_ = false;
}

// The start's cookies are in the engine and, when they changed, in the file.
void Cookies::settle()
{
    if (!std::exchange(settled_, true))
        store_.release_memory();
}

void Cookies::changed(WebKitCookieManager*, Cookies* self)
{
    // Until the engine has every cookie, what it has would delete the others
    // from the file: the fetch waits until it has them.
    if (self->taking_)
        ++self->heard_;
    else if (!self->rest_given_)
        self->changed_before_ = true;
    else
        self->fetch_later();
}

void Cookies::fetch_later()
{
    if (finishing_) {
        ask();
        return;
    }
    if (grouping_.connected())
        return;
    if (!held_since_)
        held_since_ = g_get_monotonic_time();
    fetch_after(grouping_ms);
}

void Cookies::fetch_after(unsigned ms)
{
    grouping_ = Glib::signal_timeout().connect(
        [this] {
            fetch_when_quiet();
            return false;
        },
        ms);
}

void Cookies::fetch_when_quiet()
{
    if (busy_ && busy_() && g_get_monotonic_time() - held_since_ < held_most_us) {
        fetch_after(busy_again_ms);
        return;
    }
    held_since_ = 0;
    ask();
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

void Cookies::keep_last()
{
    finishing_ = true;
    grouping_.disconnect();
    give_rest();
    ask();
    bool waited = false;
    const guint timer = g_timeout_add(
        last_answer_ms,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &waited);
    while ((asked_ || changed_again_) && !waited)
        g_main_context_iteration(nullptr, TRUE);
    if (!waited)
        g_source_remove(timer);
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
        if (std::exchange(self->changed_again_, false))
            self->fetch_later();
    }
    g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    if (error)
        g_error_free(error);
}

// Hands the engine's cookies to the store, which writes what changed.
// Cookies that end with the session are not kept.
void Cookies::write(GList* cookies)
{
    std::vector<cookiestore::Cookie> now;
    for (GList* item = cookies; item; item = item->next)
        if (soup_cookie_get_expires(static_cast<SoupCookie*>(item->data)))
            now.push_back(from_engine(static_cast<SoupCookie*>(item->data)));
    store_.save(std::move(now));
    if (rest_given_ && !taking_)
        settle();
}

}  // namespace webkit
