/*
 * Blocks ads and trackers in WebKit views with content filters built from list files and kept
 * compiled in a store in the cache folder. The first attached view schedules begin(), which either
 * loads the compiled parts the fingerprint file names or converts the lists on a worker thread and
 * saves each part to the store; either way ready() takes the filters and apply() puts them into
 * every view's content manager. Each asynchronous batch is tracked by a heap-allocated Round that
 * the last of its callbacks takes over. Per-view state in views_ also feeds the count of blocked
 * hosts: a load failure reported by the page script is counted only when no request for that
 * address ever started.
 */
#include "engine/webkit/contentblocker.h"

#include <glib/gstdio.h>
#include <glibmm.h>

#include <memory>
#include <utility>

#include "engine/contentfilter.h"
#include "engine/webkit/pagescript.h"
#include "engine/webkit/view.h"
#include "engine/whereami.h"

namespace webkit {

namespace {

// Lives in the cache folder and holds "parts N", a newline, then the fingerprint of the list files
// the stored parts were compiled from.
constexpr const char* fingerprint_file = "lists.fingerprint";

// Must match the name the page script posts to, webkit.messageHandlers.kormolensFailed, and the
// signal detail built from it.
constexpr const char* handler = "kormolensFailed";

// An element's failed load comes to the window, in its capture, as an
// "error" event on the element.
constexpr const char* failed_script = R"JS(
addEventListener("error", (event) => {
    const element = event.target;
    if (!(element instanceof Element))
        return;
    const address = element.currentSrc || element.src || element.href || "";
    if (typeof address === "string" && /^https?:/.test(address))
        webkit.messageHandlers.kormolensFailed.postMessage(address.split("#")[0]);
}, true);
)JS";

// Both save and load use these identifiers, so part 2 is kept and found again as
// "kormolens-lists-2".
std::string part_id(std::size_t part)
{
    return "kormolens-lists-" + std::to_string(part);
}

// The lists made into filter sources, on a thread of its own: reading and
// converting them takes about a second.
void convert_lists(GTask* task, gpointer, gpointer files, GCancellable*)
{
    // The file names come from the task data, a copy owned by the task, so the caller's vector may
    // go while this runs. A file that cannot be read is left out without a word.
    std::vector<std::string> lists;
    for (const std::string& file : *static_cast<std::vector<std::string>*>(files)) {
        gchar* text = nullptr;
        gsize length = 0;
        if (g_file_get_contents(file.c_str(), &text, &length, nullptr))
            lists.emplace_back(text, length);
        g_free(text);
    }
    // The destroy notify frees the vector should the result never be propagated, such as after
    // cancellation.
    auto* sources = new std::vector<std::string>(contentfilter::filters(contentfilter::convert(lists)));
    g_task_return_pointer(task, sources, [](gpointer p) { delete static_cast<std::vector<std::string>*>(p); });
}

// One round of the store's asynchronous calls, one a filter. When the
// program ends first, the round ends without its blocker.
struct Round {
    // Cleared of nothing on cancellation: callbacks that see the cancelled error return before
    // reaching it.
    ContentBlocker* blocker;
    std::string fingerprint;
    std::vector<std::string> files;
    std::vector<WebKitUserContentFilter*> filters;
    // Counts the callbacks still to come; the last one to bring it to zero owns the Round.
    std::size_t pending = 0;
    bool failed = false;

    // Filters handed to ready() were exchanged out first, so only those of a round that failed or
    // was cancelled are released here.
    ~Round()
    {
        for (WebKitUserContentFilter* filter : filters)
            if (filter)
                webkit_user_content_filter_unref(filter);
    }
};

// A filter of the round has come from the store (or not); true when it
// was the last one, and the program still runs.
bool finished(gpointer data, WebKitUserContentFilter* filter, GError* error, std::unique_ptr<Round>& done)
{
    // Each callback gets its own slot (the round and its part index); it is freed here whatever
    // the outcome.
    std::unique_ptr<std::pair<Round*, std::size_t>> slot(static_cast<std::pair<Round*, std::size_t>*>(data));
    Round* round = slot->first;
    const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_clear_error(&error);
    round->filters[slot->second] = filter;
    // A missing filter marks the whole round failed, but the slot is still filled so that the
    // other parts are released with the round.
    round->failed = round->failed || !filter;
    // With three parts, pending goes 3, 2, 1, 0; only the third callback takes the round into
    // `done`, which then deletes it when the caller is through.
    if (--round->pending > 0)
        return false;
    done.reset(round);
    return !cancelled;
}

}  // namespace

ContentBlocker::ContentBlocker(std::string cache_dir)
    : dir_(std::move(cache_dir)), cancellable_(g_cancellable_new())
{
}

// Cancelling makes every outstanding store call and the conversion task finish with a cancelled
// error, so their callbacks never touch this blocker. The idle source is removed only while it has
// not yet run, which idle_ being non-zero shows.
ContentBlocker::~ContentBlocker()
{
    if (idle_)
        g_source_remove(idle_);
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    while (!views_.empty())
        detach(views_.begin()->first);
    for (WebKitUserContentFilter* filter : filters_)
        webkit_user_content_filter_unref(filter);
    if (store_)
        g_object_unref(store_);
}

void ContentBlocker::attach(WebKitWebView* view, std::function<void(const std::string&)> tell,
                            std::function<void(const std::vector<std::string>&)> blocked)
{
    // The view is registered before apply() so that a view attached after the filters are ready is
    // blocked at once.
    views_[view] = Watched{std::move(tell), std::move(blocked), false, {}, {}};
    // Every handler is connected with `this` as data, so detach() can remove them all from the
    // view and from its content manager by data alone.
    g_signal_connect(view, "load-changed", G_CALLBACK(&ContentBlocker::on_load_changed), this);
    count_failures(view);
    apply(view);
    if (started_)
        return;
    started_ = true;
    // Runs once, for the first view only; started_ keeps later views from starting the work again.
    idle_ = g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<ContentBlocker*>(data);
            self->idle_ = 0;
            self->begin();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void ContentBlocker::detach(WebKitWebView* view)
{
    g_signal_handlers_disconnect_by_data(view, this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view), this);
    // Nothing of a detached view remains, so later apply() calls and messages skip it.
    views_.erase(view);
}

// Each view has a content manager of its own (windows.cpp).
void ContentBlocker::count_failures(WebKitWebView* view)
{
    g_signal_connect(view, "resource-load-started", G_CALLBACK(&ContentBlocker::on_request), this);
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    add_page_script(manager, failed_script, handler);
    g_signal_connect(manager, (std::string("script-message-received::") + handler).c_str(),
                     G_CALLBACK(&ContentBlocker::on_failed_element), this);
}

void ContentBlocker::on_request(WebKitWebView* view, WebKitWebResource*, WebKitURIRequest* request,
                                ContentBlocker* self)
{
    // Views not attached, or already detached, are ignored.
    auto watched = self->views_.find(view);
    if (watched != self->views_.end())
        watched->second.requested.insert(webkit_uri_request_get_uri(request));
}

// Told in the order the page's process sends it, after the start of every
// request it made.
void ContentBlocker::on_failed_element(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                                       ContentBlocker* self)
{
    // Only a view whose page is being blocked counts failures, and messages from another view's
    // manager are skipped.
    for (auto& [view, watched] : self->views_) {
        if (webkit_web_view_get_user_content_manager(view) != manager || !watched.blocked)
            continue;
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        gchar* address = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
        // The insert succeeds only for an address whose request never started, which the filters
        // must have stopped. A second failure of the same address finds it already present and is
        // not counted twice.
        if (address && watched.requested.insert(address).second) {
            watched.blocked_hosts.push_back(whereami::address_parts(address).subdomains +
                                            whereami::address_parts(address).domain);
            watched.report(watched.blocked_hosts);
        }
        g_free(address);
    }
}

// The filters compiled before are used while the lists are as they were
// then; otherwise, or when the store no longer has them, they are compiled
// again.
void ContentBlocker::begin()
{
    // Without any list file nothing is compiled, and the first view is told why.
    const std::vector<std::string> files = contentfilter::list_files(Glib::get_system_data_dirs());
    if (files.empty())
        return tell(contentfilter::no_lists_notice);
    g_mkdir_with_parents(dir_.c_str(), 0700);
    store_ = webkit_user_content_filter_store_new(dir_.c_str());
    const std::string fingerprint = contentfilter::fingerprint(files);
    gchar* kept = nullptr;
    const std::string kept_file = Glib::build_filename(dir_, fingerprint_file);
    int parts = 0;
    // Example: the file holds "parts 4" then a newline and the current fingerprint, so parts
    // becomes 4; a missing file, another fingerprint or another first line leaves parts at 0 and
    // the lists are compiled again.
    if (g_file_get_contents(kept_file.c_str(), &kept, nullptr, nullptr)) {
        const std::string text = kept;
        const auto newline = text.find('\n');
        if (newline != std::string::npos && text.compare(newline + 1, std::string::npos, fingerprint) == 0 &&
            text.rfind("parts ", 0) == 0)
            parts = std::atoi(text.c_str() + 6);
    }
    g_free(kept);
    if (parts > 0)
        load(parts, fingerprint, files);
    else
        compile(files, fingerprint);
}

void ContentBlocker::load(int parts, const std::string& fingerprint, const std::vector<std::string>& files)
{
    // Each part's slot is filled by its own callback, in whatever order the store finishes.
    auto* round = new Round{this, fingerprint, files, std::vector<WebKitUserContentFilter*>(parts), std::size_t(parts)};
    for (int part = 0; part < parts; ++part) {
        webkit_user_content_filter_store_load(
            store_, part_id(part).c_str(), cancellable_,
            [](GObject* store, GAsyncResult* result, gpointer slot) {
                GError* error = nullptr;
                WebKitUserContentFilter* filter =
                    webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
                std::unique_ptr<Round> done;
                if (!finished(slot, filter, error, done))
                    return;
                // One part the store no longer has is enough to compile all of them again from the
                // list files.
                if (done->failed)
                    return done->blocker->compile(done->files, done->fingerprint);
                done->blocker->ready(std::exchange(done->filters, {}));
            },
            new std::pair<Round*, std::size_t>(round, part));
    }
}

void ContentBlocker::compile(const std::vector<std::string>& files, const std::string& fingerprint)
{
    auto* round = new Round{this, fingerprint, files, {}, 0};
    // The task checks its cancellable before handing back a result, so after cancellation no
    // sources come back and save() is skipped.
    GTask* task = g_task_new(nullptr, cancellable_,
                             [](GObject*, GAsyncResult* result, gpointer data) {
                                 std::unique_ptr<Round> round(static_cast<Round*>(data));
                                 std::unique_ptr<std::vector<std::string>> sources(
                                     static_cast<std::vector<std::string>*>(
                                         g_task_propagate_pointer(G_TASK(result), nullptr)));
                                 if (sources)
                                     round->blocker->save(std::move(*sources), round->fingerprint);
                             },
                             round);
    // The task owns a copy of the file names for the worker thread's use.
    g_task_set_task_data(task, new std::vector<std::string>(files),
                         [](gpointer p) { delete static_cast<std::vector<std::string>*>(p); });
    g_task_run_in_thread(task, convert_lists);
    g_object_unref(task);
}

// The engine compiles each source on a thread of its own and keeps it in
// the store, finishing them in any order; the fingerprint is written once
// all are kept.
void ContentBlocker::save(std::vector<std::string> sources, const std::string& fingerprint)
{
    // Nothing is saved and no fingerprint is written, so the next start converts the lists again.
    if (sources.empty())
        return;
    auto* round = new Round{this, fingerprint, {}, std::vector<WebKitUserContentFilter*>(sources.size()),
                            sources.size()};
    for (std::size_t part = 0; part < sources.size(); ++part) {
        // g_bytes_new copies the text, so the sources vector may go when this method returns.
        GBytes* bytes = g_bytes_new(sources[part].data(), sources[part].size());
        webkit_user_content_filter_store_save(
            store_, part_id(part).c_str(), bytes, cancellable_,
            [](GObject* store, GAsyncResult* result, gpointer slot) {
                GError* error = nullptr;
                WebKitUserContentFilter* filter =
                    webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
                if (error && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
                    g_warning("A list of ads and trackers could not be compiled: %s", error->message);
                std::unique_ptr<Round> done;
                // A round with any part that was not kept writes no fingerprint, so the next start
                // does not trust a partial store.
                if (!finished(slot, filter, error, done) || done->failed)
                    return;
                const std::string kept = "parts " + std::to_string(done->filters.size()) + "\n" + done->fingerprint;
                const std::string file = Glib::build_filename(done->blocker->dir_, fingerprint_file);
                g_file_set_contents(file.c_str(), kept.data(), static_cast<gssize>(kept.size()), nullptr);
                done->blocker->ready(std::exchange(done->filters, {}));
            },
            new std::pair<Round*, std::size_t>(round, part));
        g_bytes_unref(bytes);
    }
}

void ContentBlocker::ready(std::vector<WebKitUserContentFilter*> filters)
{
    // Takes ownership of the filters; the destructor releases them.
    filters_ = std::move(filters);
    for (auto& [view, watched] : views_)
        apply(view);
}

void ContentBlocker::tell(const std::string& text)
{
    // The line goes only to the first view in the map's order of view pointers.
    if (!views_.empty())
        views_.begin()->second.tell(text);
}

void ContentBlocker::set_enabled(bool on)
{
    enabled_ = on;
    for (auto& [view, watched] : views_)
        apply(view);
}

void ContentBlocker::exempt(WebKitWebView* view)
{
    const gchar* uri = webkit_web_view_get_uri(view);
    // Exemption is by domain, so every subdomain of the site is exempt too. A view with no
    // address, or one with no domain, exempts nothing.
    const std::string site = whereami::address_parts(uri ? uri : "").domain;
    if (site.empty())
        return;
    // Held only in memory, so it lasts for the run.
    exempt_.insert(site);
    for (auto& [each, watched] : views_)
        apply(each);
}

// Set as each load of the view starts and moves on, before its page asks
// for anything.
void ContentBlocker::apply(WebKitWebView* view)
{
    auto watched = views_.find(view);
    if (watched == views_.end())
        return;
    const gchar* uri = webkit_web_view_get_uri(view);
    const bool blocked = enabled_ && !filters_.empty() &&
                         exempt_.count(whereami::address_parts(uri ? uri : "").domain) == 0;
    // The manager is changed only when the view's state flips, so filters are not added twice on
    // the several load events of one page.
    if (blocked == watched->second.blocked)
        return;
    watched->second.blocked = blocked;
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    // Unblocking removes every filter of this manager; it holds no other filters, as each view has
    // a manager of its own.
    if (!blocked) {
        webkit_user_content_manager_remove_all_filters(manager);
        return;
    }
    for (WebKitUserContentFilter* filter : filters_)
        webkit_user_content_manager_add_filter(manager, filter);
}

void ContentBlocker::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, ContentBlocker* self)
{
    // Finishing a load needs no change; the other events set blocking before the page makes its
    // requests.
    if (event != WEBKIT_LOAD_FINISHED)
        self->apply(view);
    auto watched = self->views_.find(view);
    // A new page is committed: what was counted for the previous page is dropped and the panel is
    // told the count is back to none.
    if (event != WEBKIT_LOAD_COMMITTED || watched == self->views_.end())
        return;
    watched->second.requested.clear();
    watched->second.blocked_hosts.clear();
    watched->second.report({});
}

// The tab's side.
void WebKitView::SetContentBlocking(bool on)
{
    // The profile's one blocker serves every view, so this switch turns blocking on or off in all
    // tabs.
    profile_->blocker().set_enabled(on);
}

void WebKitView::ExemptSite()
{
    if (!view_)
        return;
    profile_->blocker().exempt(view_);
    // Reloading lets the page load again without the filters now that its site is exempt.
    Refresh();
}

}  // namespace webkit
