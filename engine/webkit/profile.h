#pragma once
// The engine context shared by the program's views: the user's profile
// (cookies, local storage and the cache in the user's data and cache
// folders), the web-process sandbox, the memory limit, pages asked for in
// Czech, spelling checked in Czech, and the downloads of every view.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "engine/webkit/networkwatch.h"
#include "platform/secretstore.h"

namespace webkit {

class ContentBlocker;
class Cookies;
class Downloads;

class Profile {
public:
    Profile();
    ~Profile();
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    // The context for a new view. The cookie file is named with the first
    // one: naming it starts the engine's network process, which has nothing
    // to do before a page is asked for and would only slow the building of
    // the windows at start. No view loads anything before it is named.
    WebKitWebContext* context();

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

    // The desktop's secret store, for the logins of every view.
    const std::shared_ptr<SecretStore>& secrets() const { return secrets_; }

    // Ads and trackers blocked in every view.
    ContentBlocker& blocker() { return *blocker_; }

private:
    void keep_cookies(const std::string& data_dir);

    WebKitWebContext* context_;
    bool spelling_started_ = false;
    std::string cookie_dir_;  // until the cookie file is named
    std::string cookie_notice_;
    std::unique_ptr<Cookies> cookies_;
    NetworkWatch network_;
    std::unique_ptr<Downloads> downloads_;
    std::shared_ptr<SecretStore> secrets_ = std::make_shared<SecretStore>();
    std::unique_ptr<ContentBlocker> blocker_;
};

}  // namespace webkit
