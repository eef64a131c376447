#include "engine/webkit/profile.h"

#include <glibmm.h>

#include <utility>

#include "engine/cookiefile.h"
#include "engine/memorylimit.h"
#include "engine/webkit/contentblocker.h"
#include "engine/webkit/cookies.h"
#include "engine/webkit/downloads.h"

namespace webkit {

namespace {

// The engine ends a process of its own once it uses more than a page's
// share of memory (a web process with the Czech "out of memory" page in its
// tab). Left to the kernel, a runaway page would take the whole desktop down
// with it first. Polled every second: at the engine's own pace (30 s) a page
// allocating fast would meet the kernel's limit before the engine's.
WebKitMemoryPressureSettings* memory_limit()
{
    WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(memory, memorylimit::web_process_limit_mib());
    webkit_memory_pressure_settings_set_kill_threshold(memory, 1.0);
    webkit_memory_pressure_settings_set_poll_interval(memory, 1.0);
    return memory;
}

WebKitWebContext* context_with_memory_limit(WebKitWebsiteDataManager* manager)
{
    WebKitMemoryPressureSettings* memory = memory_limit();
    auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                                    "memory-pressure-settings", memory, nullptr));
    webkit_memory_pressure_settings_free(memory);
    return context;
}

}  // namespace

// Cookies are kept on disk in the profile, as any browser keeps them, so
// that a login lasts past Konec. Local storage and the disk cache live in the
// data and cache folders the data manager is given. The cookie file is
// looked at (and moved aside when it could not be used, or, when that fails,
// cookies last for the run only) while the windows are built; what the user
// is told of it is kept for the first view.
void Profile::keep_cookies()
{
    cookies_kept_ = true;
    cookiestore::Store& store = folder_.cookies();
    cookies_ = std::make_unique<Cookies>(webkit_web_context_get_website_data_manager(context_), store,
                                         first_address_, [this] { return busy(); });
    constexpr unsigned longest_wait_ms = 5000;
    rest_later_ = Glib::signal_timeout().connect(
        [this] {
            cookies_->give_rest_in_batches();
            return false;
        },
        longest_wait_ms);
    cookie_notice_ = cookiefile::notice(store.checked());
    store.on_full([this](bool full) {
        if (full && !std::exchange(told_full_, true))
            notice_.emit("Disk je plný, cookies proto zatím nelze uložit. Uloží se, jakmile bude na disku místo.");
    });
}

Profile::Profile(DataFolder& folder)
    : folder_(folder), closing_(folder.on_closing([this] {
          if (cookies_)
              cookies_->keep_last();
      }))
{
    const std::string data = folder.dir();
    const std::string cache = Glib::build_filename(Glib::get_user_cache_dir(), "kormolens");
    // What pages keep in the network process (Blobs, say) counts against
    // the same share as their own process, before any data manager is made.
    WebKitMemoryPressureSettings* network_memory = memory_limit();
    webkit_website_data_manager_set_memory_pressure_settings(network_memory);
    webkit_memory_pressure_settings_free(network_memory);
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    webkit_website_data_manager_set_tls_errors_policy(manager, WEBKIT_TLS_ERRORS_POLICY_FAIL);
    context_ = context_with_memory_limit(manager);
    g_object_unref(manager);
    webkit_web_context_set_sandbox_enabled(context_, TRUE);
    // Pages are asked for in Czech, like the program's own texts.
    const gchar* const languages[] = {"cs", nullptr};
    webkit_web_context_set_preferred_languages(context_, languages);
    downloads_ = std::make_unique<Downloads>(context_, network_);
    blocker_ = std::make_unique<ContentBlocker>(Glib::build_filename(cache, "contentfilter"));
}

Profile::~Profile()
{
    rest_later_.disconnect();
    folder_.forget(closing_);
    folder_.cookies().on_full({});
    blocker_.reset();
    downloads_.reset();
    cookies_.reset();
    g_object_unref(context_);
}

WebKitWebContext* Profile::context()
{
    if (!cookies_kept_)
        keep_cookies();
    return context_;
}

void Profile::navigating(const std::string& address)
{
    if (!cookies_kept_)
        first_address_ = address;
    else if (cookies_)
        cookies_->give_rest();
}

void Profile::page_loaded()
{
    if (cookies_) {
        rest_later_.disconnect();
        cookies_->give_rest_in_batches();
    }
}

void Profile::loading(const void* view, bool loading)
{
    if (loading)
        loading_.insert(view);
    else if (loading_.erase(view))
        loaded_at_ = g_get_monotonic_time();
}

// A page's load event comes a moment after its last file, and what it asks
// for then (more of the page, its statistics) is still part of its load.
bool Profile::busy() const
{
    constexpr gint64 after_load_us = G_USEC_PER_SEC / 2;
    return !loading_.empty() || g_get_monotonic_time() - loaded_at_ < after_load_us;
}

void Profile::start_spelling()
{
    if (std::exchange(spelling_started_, true))
        return;
    const gchar* const czech[] = {"cs_CZ", nullptr};
    webkit_web_context_set_spell_checking_languages(context_, czech);
    webkit_web_context_set_spell_checking_enabled(context_, TRUE);
}

std::string Profile::take_notice()
{
    return std::exchange(cookie_notice_, {});
}

}  // namespace webkit
