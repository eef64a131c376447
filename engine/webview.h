#pragma once
// What the program asks of a web view. The real one (webkitview.h) runs on
// WebKitGTK; tests put a recording double in its place.
#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/whereami.h"

class WebView {
public:
    // CommandStateChange codes.
    static constexpr int CSC_NAVIGATEFORWARD = 1;
    static constexpr int CSC_NAVIGATEBACK = 2;

    virtual ~WebView() = default;

    // The widget to put on the tab.
    virtual Gtk::Widget& widget() = 0;

    // Starts loading the address and returns at once.
    virtual void Navigate(const std::string& address) = 0;
    // Move in this view's own history; raise PlatformError when there is no
    // page to move to.
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void Refresh() = 0;
    virtual void Stop() = 0;
    // The address the view shows (empty before anything was loaded).
    virtual std::string LocationURL() const = 0;
    // Shows the print dialog for the page, over the given window.
    virtual void Print(Gtk::Window& parent) = 0;

    // The page's zoom: 1.0 is its own size.
    virtual double ZoomLevel() const = 0;
    virtual void SetZoomLevel(double level) = 0;

    // Finding text in the page, case-insensitively and wrapping round: Find
    // highlights the matches and selects the first, FindNext and
    // FindPrevious move through them, FindFinish takes the highlight away.
    // Each search answers with FindResult.
    virtual void Find(const std::string& text) = 0;
    virtual void FindNext() = 0;
    virtual void FindPrevious() = 0;
    virtual void FindFinish() = 0;

    // What a page may ask the user for. The answer is given once, true to
    // allow; a request dropped unanswered is refused.
    struct PermissionRequest {
        enum class Kind { Location, Notifications };
        Kind kind;
        // Scheme, host and port of the asking page (of its opener, for an
        // about:blank or data: page a page opened).
        std::string origin;
        std::function<void(bool)> answer;
    };

    // CommandStateChange(Command, Enable): 1 forward possible, 2 back possible.
    sigc::signal<void(int, int)>& signal_command_state_change() { return command_state_change_; }
    // ProgressChange(Progress, ProgressMax): Progress -1 when loading has ended.
    sigc::signal<void(int, int)>& signal_progress_change() { return progress_change_; }
    // StatusTextChange(Text): one short line for the tab's bottom panel (what
    // the view refused, how a download went); empty text clears it.
    sigc::signal<void(const std::string&)>& signal_status_text_change() { return status_text_change_; }
    // DownloadProgress(Text, Cancel): the line for the bottom panel about a
    // download that runs; calling Cancel stops it. Any StatusTextChange
    // after it stands for a line that offers nothing to stop.
    sigc::signal<void(const std::string&, const std::function<void()>&)>& signal_download_progress()
    {
        return download_progress_;
    }
    // FindResult(Matches): how many matches the last search found, 0 for none.
    sigc::signal<void(unsigned)>& signal_find_result() { return find_result_; }
    // PermissionRequest(Request): the page asks for something the user decides.
    sigc::signal<void(const PermissionRequest&)>& signal_permission_request() { return permission_request_; }
    // PermissionsDropped(): the page that asked is gone (the view shows
    // another); its questions still unanswered are to be refused, and not
    // asked of the next page.
    sigc::signal<void()>& signal_permissions_dropped() { return permissions_dropped_; }
    // NewWindow(Foreground): the page asks for a new window (a target="_blank"
    // link, window.open() from a click, "open in new window" in its context
    // menu: Foreground true) or for a link to be opened behind the page (a
    // middle click or Ctrl+click: Foreground false). The handler answers with
    // the view to open it in; null refuses it. The view answered with shows
    // the new page in place of its own, and goes back to its own page by Back.
    sigc::signal<WebView*(bool)>& signal_new_window() { return new_window_; }
    // WindowClosing(): a window a page opened in this view, on show in it,
    // was closed by a script; the view shows its previous page again.
    sigc::signal<void()>& signal_window_closing() { return window_closing_; }
    // SearchAddress(): asked when typed words are to be searched for; the
    // answer is the search address, "%s" standing for the words.
    sigc::signal<std::string()>& signal_search_address() { return search_address_; }
    // FullScreenChange(Full): the page takes the whole screen for itself (a
    // video's full screen: true) or gives it back (false). The view makes the
    // window full screen and back itself; the window shows only the page
    // meanwhile.
    sigc::signal<void(bool)>& signal_full_screen_change() { return full_screen_change_; }

    // -- Where the page is: the real address, the link under the pointer,
    // the security sign.
    // LocationChange(Address): the address of the page on show as the engine
    // committed it (after redirects, a page's own moves, history steps and
    // moves within the page); for the program's own pages, the address they
    // stand for.
    sigc::signal<void(const std::string&)>& signal_location_change() { return location_change_; }
    // LinkHover(Address): where the link under the pointer leads; empty once
    // the pointer has left it.
    sigc::signal<void(const std::string&)>& signal_link_hover() { return link_hover_; }
    // SecurityChange(Security): how the page on show came, from the engine's
    // own state of the connection, never from the page.
    sigc::signal<void(const whereami::Security&)>& signal_security_change() { return security_change_; }

    // Saved passwords. A login the page on show sent, not yet saved for its
    // site: the user is asked whether to keep it.
    struct PasswordOffer {
        std::string host;  // of the page's site
        // Called once: true saves the login in the desktop's secret store,
        // false never offers saving for the site again.
        std::function<void(bool)> answer;
    };
    // PasswordOffer(Offer): the page on show sent a password to be offered for saving.
    sigc::signal<void(const PasswordOffer&)>& signal_password_offer() { return password_offer_; }

    // -- History and zoom per site --
    // PageShown(Address): the view has begun to show a page at the address
    // (not one of the program's own pages standing in for it).
    sigc::signal<void(const std::string&)>& signal_page_shown() { return page_shown_; }
    // TitleChange(Address, Title): the page shown at the address has the title.
    sigc::signal<void(const std::string&, const std::string&)>& signal_title_change() { return title_change_; }
    // Forgets the cookies and the data sites keep (storage, caches) of every view.
    virtual void ClearSiteData() = 0;

    // -- Ads and trackers --
    // Whether pages are kept from ads and trackers, in every view (on at
    // first); from the next request on.
    virtual void SetContentBlocking(bool on) = 0;
    // The site of the page on show is not blocked, in any view, for the
    // run; the page loads again.
    virtual void ExemptSite() = 0;
    // BlockedChange(Hosts): the hosts of the requests of the page on show
    // that were blocked, one a request, in order (empty for a new page).
    sigc::signal<void(const std::vector<std::string>&)>& signal_blocked_change() { return blocked_change_; }

protected:
    sigc::signal<void(int, int)> command_state_change_;
    sigc::signal<void(int, int)> progress_change_;
    sigc::signal<void(const std::string&)> status_text_change_;
    sigc::signal<void(const std::string&, const std::function<void()>&)> download_progress_;
    sigc::signal<void(unsigned)> find_result_;
    sigc::signal<void(const PermissionRequest&)> permission_request_;
    sigc::signal<void()> permissions_dropped_;
    sigc::signal<WebView*(bool)> new_window_;
    sigc::signal<void()> window_closing_;
    sigc::signal<std::string()> search_address_;
    sigc::signal<void(bool)> full_screen_change_;
    sigc::signal<void(const std::string&)> location_change_;
    sigc::signal<void(const std::string&)> link_hover_;
    sigc::signal<void(const whereami::Security&)> security_change_;
    sigc::signal<void(const PasswordOffer&)> password_offer_;
    sigc::signal<void(const std::string&)> page_shown_;
    sigc::signal<void(const std::string&, const std::string&)> title_change_;
    sigc::signal<void(const std::vector<std::string>&)> blocked_change_;
};

using WebViewFactory = std::function<std::unique_ptr<WebView>()>;
