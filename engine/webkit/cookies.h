#pragma once
// The profile's cookies between the engine and the cookie file: the file's
// cookies are given to the engine at start, and when the engine's cookies
// change, what changed is written to the file (see engine/cookiestore.h for
// why the program does this itself). Changes that come close together (a
// page setting many cookies) are written as one.
#include <webkit2/webkit2.h>
#include <sigc++/sigc++.h>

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
    // give_rest(). Nothing is written before.
    Cookies(WebKitWebsiteDataManager* manager, cookiestore::Store& store, const std::string& first_address);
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
    void ask();
    void write(GList* cookies);

    WebKitCookieManager* manager_;
    cookiestore::Store& store_;
    Asked* asked_ = nullptr;  // while the engine is asked for its cookies
    bool changed_again_ = false;
    std::vector<cookiestore::Cookie> rest_;  // until given
    bool rest_given_ = false;
    sigc::connection grouping_;  // the moment changes close together are grouped in
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace webkit
