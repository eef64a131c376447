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
    // Gives the engine the cookies not given at start, once.
    void give_rest();

private:
    struct Asked;

    static void changed(WebKitCookieManager* manager, Cookies* self);
    static void got(GObject* manager, GAsyncResult* result, gpointer asked);
    void give(const std::vector<cookiestore::Cookie>& cookies, bool replacing);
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
    bool rest_given_ = false;
    sigc::connection grouping_;  // the wait for the changes' fetch
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace webkit
