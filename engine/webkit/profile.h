#pragma once
// The engine context shared by the program's views: the user's profile
// (cookies, local storage and the cache in the user's data and cache
// folders), the web-process sandbox, the memory limit, pages asked for in
// Czech, spelling checked in Czech, and the downloads of every view.
#include <webkit2/webkit2.h>

#include <memory>
#include <set>
#include <string>

#include "engine/datafolder.h"
#include "engine/webkit/networkwatch.h"
#include "platform/secretstore.h"

namespace webkit {

class ContentBlocker;
class Cookies;
class Downloads;

class Profile {
public:
    // The engine keeps its data in the folder, and the program its cookies
    // in the folder's cookie file.
    explicit Profile(DataFolder& folder);
    ~Profile();
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    // The context for a new view. The cookies are given to the engine with
    // the first one: that starts the engine's network process, which has
    // nothing to do before a page is asked for and would only slow the
    // building of the windows at start. No view loads anything before.
    WebKitWebContext* context();
    // A view is to load the address (told before it asks for its context).
    // The engine gets the first address's cookies first, the rest once that
    // page has loaded (a few seconds later at most), or at once when another
    // address is asked for before.
    void navigating(const std::string& address);
    // The page on show has loaded: the engine gets the rest of the cookies.
    void page_loaded();
    // A view has begun (true) or ended (false) loading a page, or is gone
    // (false). The engine's cookies are not fetched back while a page loads
    // or has just loaded (see Cookies).
    void loading(const void* view, bool loading);

    // The user has begun to use a page's text field: text fields are
    // checked in Czech from then on. Reading the dictionary takes the window
    // a moment and memory, which no page costs before; without the
    // dictionary nothing is marked.
    void start_spelling();
    bool spelling_started() const { return spelling_started_; }

    // The engine's network process, shared by every view.
    NetworkWatch& network() { return network_; }

    // What the user is to be told of the profile (a cookie file that had to
    // be moved aside), once: empty after the first call, and when there is
    // nothing to tell.
    std::string take_notice();
    // What the user is to be told later in the run (cookies that wait for
    // room on the disk), once.
    sigc::signal<void(const std::string&)>& signal_notice() { return notice_; }

    // The desktop's secret store, for the logins of every view.
    const std::shared_ptr<SecretStore>& secrets() const { return secrets_; }

    // Ads and trackers blocked in every view.
    ContentBlocker& blocker() { return *blocker_; }

private:
    void keep_cookies();
    bool busy() const;

    DataFolder& folder_;
    int closing_;
    WebKitWebContext* context_;
    bool spelling_started_ = false;
    bool cookies_kept_ = false;
    std::string first_address_;
    sigc::connection rest_later_;
    bool told_full_ = false;
    std::string cookie_notice_;
    sigc::signal<void(const std::string&)> notice_;
    std::set<const void*> loading_;  // the views loading a page
    gint64 loaded_at_ = 0;  // when the last of them ended (monotonic µs)
    std::unique_ptr<Cookies> cookies_;
    NetworkWatch network_;
    std::unique_ptr<Downloads> downloads_;
    std::shared_ptr<SecretStore> secrets_ = std::make_shared<SecretStore>();
    std::unique_ptr<ContentBlocker> blocker_;
};

}  // namespace webkit
