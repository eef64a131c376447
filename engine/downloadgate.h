#pragma once
// Which downloads of a view may start. A download may start only where the
// user's own action led to it (a click on a link, an address typed, a menu
// item); what a page's script or hidden frame starts on its own is refused.
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace download {

// Whether a response the view cannot show is the user's to save rather than
// dropped: not when it is an error, a redirect or empty (a response with no
// code, as from a file or data address, is saved).
bool saves_response(bool shown_by_view, unsigned status_code);

// Who asked for a download.
enum class Asker {
    page,   // the page, on its own
    click,  // the page, at a click of the user's: each click earns one
    user,   // the user: an address of theirs, a context menu item
};

// What the user asked one view for.
class Gate {
public:
    // The program is about to load an address of the user's (typed, Home,
    // the home page at start): it and its redirects are the user's. The
    // page being left asked for nothing since.
    void expect_user_load(const std::string& uri);

    // The user leaves the page (back, forward, reload): nothing it asked
    // for counts any more.
    void leave() { asked_.clear(); }

    // The view is asked to go to the address: at the user's click, or as the
    // program's own load (a redirect of it, its address, or the one the view
    // loads meanwhile, which the engine writes in its own form).
    void navigation(const std::string& uri, bool user_gesture, bool redirect,
                    const std::optional<std::string>& loading);

    // The view has the response for the address, for the page or for a
    // frame in it. A frame's is never the program's own load, whatever
    // redirect led there, nor are later requests for the address (frames
    // of one page often go to the same address at once).
    void response(const std::string& uri, bool main_frame);

    // The user chose to download the address from the context menu.
    void menu_download(const std::string& uri) { remember({uri, false, true}); }

    // The view committed to a page or the load failed (as one that turns
    // into a download does): the program's own load is over.
    void load_ended()
    {
        user_load_.clear();
        framed_.clear();
    }

    // Who asked for a download of the address: the latest request for it
    // says, and is used up (two clicks, two downloads).
    Asker take(const std::string& uri);

private:
    static constexpr std::size_t remembered = 64;

    struct Request {
        std::string uri;
        bool clicked;  // at a click of the user's
        bool users;    // the user's own
    };

    void remember(Request request);
    std::deque<Request>::reverse_iterator latest(const std::string& uri);

    // Addresses the view was asked to load lately, and who asked.
    std::deque<Request> asked_;
    // The address of the program's own load until it ends.
    std::string user_load_;
    // Addresses a frame had answered since that load began.
    std::vector<std::string> framed_;
};

}  // namespace download
