#pragma once
// The profile's cookies between the engine and the cookie file: the file's
// cookies are given to the engine at start, and whenever the engine's
// cookies change, what changed is written to the file (see
// engine/cookiestore.h for why the program does this itself).
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "engine/cookiestore.h"

namespace webkit {

class Cookies {
public:
    // Takes the cookie file at the path (looked at first by
    // cookiefile::prepare) for the data manager's cookies.
    Cookies(WebKitWebsiteDataManager* manager, const std::string& path);
    // A change the engine made in the last moment before (a few
    // milliseconds: its answer is still on its way) is not written.
    ~Cookies();
    Cookies(const Cookies&) = delete;
    Cookies& operator=(const Cookies&) = delete;

private:
    struct Asked;

    static void changed(WebKitCookieManager* manager, Cookies* self);
    static void got(GObject* manager, GAsyncResult* result, gpointer asked);
    void ask();
    void write(GList* cookies);

    WebKitCookieManager* manager_;
    cookiestore::Store store_;
    // The engine's cookies as last written to the file.
    std::vector<cookiestore::Cookie> written_;
    Asked* asked_ = nullptr;  // while the engine is asked for its cookies
    bool changed_again_ = false;
};

}  // namespace webkit
