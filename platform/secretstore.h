#pragma once
// The desktop's secret store (the Secret Service: gnome-keyring, KWallet),
// through libsecret: the logins the user saved, by site, and the sites the
// user asked never to be offered saving for. Passwords live there alone:
// never in a file of the program's, never in its output.
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class SecretStore {
public:
    struct Login {
        std::string username;
        std::string password;
    };
    // What the store keeps for a site.
    struct Saved {
        bool reachable = false;  // false: no secret store answered
        bool never = false;      // the user asked never to be offered saving
        std::vector<Login> logins;
    };

    // The answers come later, from the main loop; none comes once the
    // store is gone.
    SecretStore();
    ~SecretStore();
    SecretStore(const SecretStore&) = delete;
    SecretStore& operator=(const SecretStore&) = delete;

    // site: "scheme://host:port".
    void look_up(const std::string& site, std::function<void(const Saved&)> answer);
    void save(const std::string& site, const Login& login, std::function<void(bool saved)> done);
    void never(const std::string& site, std::function<void(bool saved)> done);

    // What the store keeps, for the user to see: the logins by site and user
    // name (never their passwords), and the sites never to offer saving for
    // (their username empty).
    struct Entry {
        std::string site;
        std::string username;
        bool operator==(const Entry&) const = default;
    };
    struct Listing {
        bool reachable = false;
        std::vector<Entry> logins;
        std::vector<Entry> never;
    };
    void list(std::function<void(const Listing&)> answer);
    // Deletes a login (never: the site's mark instead).
    void remove(const Entry& entry, bool never, std::function<void(bool removed)> done);

    // Whether the user is still to be told that there is no secret store
    // (a look-up found none): true the first time it is asked only.
    bool take_unreachable_notice();

private:
    struct Pending;
    struct Listed;
    static void stored(GObject* source, GAsyncResult* result, void* data);
    std::shared_ptr<bool> alive_;
    bool told_ = false;
};
