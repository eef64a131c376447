#pragma once
// The profile's cookies between the engine and the cookie file: the file's
// cookies are given to the engine at start, and when the engine's cookies
// change, what changed is written to the file (see engine/cookiestore.h for
// why the program does this itself). Changes that come close together (a
// page setting many cookies) are written as one. The engine tells that its
// cookies changed, not which: they are all fetched back, which keeps its
// network process busy for tens of milliseconds in a profile of thousands
// of cookies. While a page loads, and for a moment after, that waits (a few
// seconds at most), so that the page's own requests do not wait for it.
// The cookies given to the engine are told back as changes too, one each,
// before the engine's reply to the giving: those need no fetch.
#include <webkit2/webkit2.h>
#include <sigc++/sigc++.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/cookiestore.h"

namespace webkit {

class Cookies {
public:
    // Gives the engine the store's cookies (load() asked for before) and
    // keeps the store up to date with the engine's. The first page is not to
    // wait while the engine takes thousands of cookies: it gets only those
    // the first address (when it is known) is sent, the rest with
    // give_rest(). Nothing is written before. `busy` tells whether a page is
    // loading or has just loaded.
    Cookies(WebKitWebsiteDataManager* manager, cookiestore::Store& store, const std::string& first_address,
            std::function<bool()> busy);
    ~Cookies();
    Cookies(const Cookies&) = delete;
    Cookies& operator=(const Cookies&) = delete;

    // Asks the engine for its cookies one last time and hands them to the
    // store, waiting for the engine's answer a moment at most: a cookie set
    // just before Konec is kept too.
    void keep_last();
    // Gives the engine the cookies not given at start (those not given yet)
    // at once: a page about to be asked for may want any of them.
    void give_rest();
    // Starts giving them a batch at a time, each once the engine has taken
    // the one before: thousands given at once would wait in this process,
    // a few MiB of them, while the engine is busy with the first page.
    void give_rest_in_batches();

private:
    struct Asked;
    struct Taking;

    static void changed(WebKitCookieManager* manager, Cookies* self);
    static void got(GObject* manager, GAsyncResult* result, gpointer asked);
    static void taken(GObject* manager, GAsyncResult* result, gpointer taking);
    void give_first(const std::vector<cookiestore::Cookie>& cookies);
    void give_late(const std::vector<cookiestore::Cookie>& cookies);
    void give_batch(std::size_t most);
    void all_taken();
    void settle();
    void fetch_later();
    void fetch_after(unsigned ms);
    void fetch_when_quiet();
    void ask();
    void write(GList* cookies);

    WebKitCookieManager* manager_;
    cookiestore::Store& store_;
    Asked* asked_ = nullptr;  // while the engine is asked for its cookies
    bool changed_again_ = false;
    std::function<bool()> busy_;
    gint64 held_since_ = 0;  // the first change not fetched yet (monotonic µs), or 0
    bool finishing_ = false;  // at the end every change is fetched at once
    std::vector<cookiestore::Cookie> rest_;  // until given
    std::size_t rest_next_ = 0;              // the first of them not given yet
    bool rest_given_ = false;
    // While the engine owes replies to cookies given: how many were given,
    // how many changes it told meanwhile, and whether it told any while
    // the rest waited (a page's), which a fetch is to see.
    Taking* taking_ = nullptr;
    long given_ = 0, heard_ = 0;
    bool changed_before_ = false;
    bool settled_ = false;  // the memory the start took given back
    sigc::connection grouping_;  // the wait for the changes' fetch
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace webkit
