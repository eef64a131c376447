#pragma once
// Which downloads of a view may start. A download may start only where the
// user's own action led to it (a click on a link, an address typed, a menu
// item); what a page's script or hidden frame starts on its own is refused.
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <utility>

namespace download {

// Whether a response the view cannot show is the user's to save rather than
// dropped: not when it is an error, a redirect or empty (a response with no
// code, as from a file or data address, is saved).
bool saves_response(bool shown_by_view, unsigned status_code);

// What the user asked one view for.
class Gate {
public:
    // The program is about to load an address of the user's (typed, Home,
    // the home page at start): it and its redirects are the user's.
    void expect_user_load(const std::string& uri) { user_load_ = uri; }

    // The view is asked to go to the address: by the user when a click of
    // theirs did it, or when it is the program's own load (a redirect of it,
    // its address, or the one the view loads meanwhile, which the engine
    // writes in its own form).
    void navigation(const std::string& uri, bool user_gesture, bool redirect,
                    const std::optional<std::string>& loading);

    // The user chose to download the address from the context menu.
    void menu_download(const std::string& uri) { remember(uri, true); }

    // The view committed to a page or the load failed (as one that turns
    // into a download does): the program's own load is over.
    void load_ended() { user_load_.clear(); }

    // Whether a download of the address follows the user's own action: the
    // latest request for it says, and is used up (two clicks, two downloads).
    bool take(const std::string& uri);

private:
    static constexpr std::size_t remembered = 64;

    void remember(const std::string& uri, bool user);

    // Addresses the view was asked to load lately, and whether the user asked.
    std::deque<std::pair<std::string, bool>> asked_;
    // The address of the program's own load until it ends.
    std::string user_load_;
};

}  // namespace download
