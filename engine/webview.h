#pragma once
// What the program asks of a web view. The real one (webkitview.h) runs on
// WebKitGTK; tests put a recording double in its place.
#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/download.h"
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
    // Starts loading the address before the window is built, ahead of the
    // Navigate that asks for it: the engine's processes take longer to start
    // than the window takes to build. That Navigate, when nothing else was
    // asked of the view in between, goes on with this load instead of
    // starting again. Nobody need listen to the view yet: what it tells of
    // itself waits for that next command. Words to search for, and an
    // address the view would not load itself (a script, one another
    // application opens), wait for the Navigate.
    virtual void StartEarly(const std::string& address) = 0;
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

    // The answer of a question that went unanswered.
    static constexpr int no_answer = -1;
    // A question to the user, in the row above the tab's page: what is asked,
    // the answers offered, and what becomes of the answer. The row shows one
    // at a time, by kind in the order of Kind, the first asked first.
    struct Question {
        enum class Kind {
            PageDialog,     // the page's alert, confirm, prompt or leave-page question
            HungPage,       // the page does not answer
            HeldForm,       // a form with a password bound for HTTP waits
            Location,       // the page asks for the user's location
            Notifications,  // the page asks to show notifications
            PasswordOffer,  // a login the page sent, to be saved or not
            PagesBack,      // the pages of a run that did not end properly, to be had back or not
        };
        Kind kind;
        std::string text{};
        // The buttons, in their order on the row; an answer is the index of one.
        std::vector<std::string> answers{};
        // The answer Enter gives, whose button takes the keyboard as the
        // question shows; no_answer leaves the keyboard where it is.
        int default_answer = no_answer;
        // A text to answer with (a page's prompt()), and what it starts as.
        std::optional<std::string> entry{};
        // Who asks (scheme, host and port); with kept_for_run the answer
        // stands for the rest of the run for every question of this kind
        // and origin, in either tab; with may_remember the user may have it
        // kept for later runs too.
        std::string origin{};
        bool kept_for_run = false;
        bool may_remember = false;
        // Stays when the page that asked goes.
        bool outlives_page = false;
        // A newer question of the kind takes its place, unanswered.
        bool one_of_its_kind = false;
        // Called once: the index of the answer and the text typed, or
        // no_answer when the question went unanswered (its page went).
        std::function<void(int answer, const std::string& text)> answer{};
        // Given by ask(), for taking the question back.
        unsigned id = 0;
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
    // A download the user let start (a folder chosen for it), as the list of
    // downloads follows it. The view tells its steps through it to its end,
    // also once the page or the view that started it is gone; nothing more
    // after the end.
    struct Download {
        std::string name;     // the name chosen for the file
        std::string folder;   // the folder it goes to
        std::string address;  // where it comes from
        std::uint64_t total = 0;  // its size, 0 when not known
        // Stops it while it runs (it then ends as cancelled).
        std::function<void()> cancel{};
        // Received(Bytes, Total): how much of it is written, of how much.
        sigc::signal<void(std::uint64_t, std::uint64_t)> received{};
        // Ended(End, Reason, Name, Bytes): how it ended (done, cancelled or
        // failed), a failure's reason as the bottom panel gives it, the name
        // the file took (done) and the bytes written.
        sigc::signal<void(download::End, const std::string&, const std::string&, std::uint64_t)> ended{};
    };
    // DownloadStarted(Download): a download runs.
    sigc::signal<void(const std::shared_ptr<Download>&)>& signal_download_started() { return download_started_; }
    // FindResult(Matches): how many matches the last search found, 0 for none.
    sigc::signal<void(unsigned)>& signal_find_result() { return find_result_; }
    // Question(Question): the view asks the user.
    sigc::signal<void(const Question&)>& signal_question() { return question_; }
    // QuestionTakenBack(Id): the question no longer stands (the view had its
    // answer otherwise): it leaves the row, its answer not called.
    sigc::signal<void(unsigned)>& signal_question_taken_back() { return question_taken_back_; }
    // PageGone(): the page on show is gone (the view shows another); its
    // questions go unanswered but those that outlive it.
    sigc::signal<void()>& signal_page_gone() { return page_gone_; }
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

    // -- History and zoom per site --
    // PageShown(Address): the view has begun to show a page at the address
    // (not one of the program's own pages standing in for it).
    sigc::signal<void(const std::string&)>& signal_page_shown() { return page_shown_; }
    // TitleChange(Address, Title): the page shown at the address has the title.
    sigc::signal<void(const std::string&, const std::string&)>& signal_title_change() { return title_change_; }
    // Forgets the cookies and the data sites keep (storage, caches) of every view.
    virtual void ClearSiteData() = 0;
    // A saved login was deleted from the secret store: pages on show that
    // were given a login drop it and look their site's up again.
    virtual void SavedLoginsChanged() = 0;

    // -- The pages back after a crash --
    // The pages of the view, with its back and forward lists, as the engine
    // keeps them; empty while the view has shown nothing.
    virtual std::vector<std::uint8_t> SessionState() const = 0;
    // Puts pages SessionState() gave back in the view, with their back and
    // forward lists, and goes to the one that was on show. Returns its
    // address; empty when the engine cannot read them (nothing changes).
    virtual std::string RestoreSession(const std::vector<std::uint8_t>& state) = 0;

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

    // -- Favourites --
    // The title of the page on show, as the page gives it; empty for none,
    // and for the program's own pages standing in for a page.
    virtual std::string Title() const = 0;

protected:
    // Asks the question, giving it its id, which the id returned is.
    unsigned ask(Question question)
    {
        question.id = ++last_question_;
        question_.emit(question);
        return question.id;
    }
    // Takes a question asked back; 0 stands for none.
    void take_back(unsigned id)
    {
        if (id != 0)
            question_taken_back_.emit(id);
    }

    sigc::signal<void(int, int)> command_state_change_;
    sigc::signal<void(int, int)> progress_change_;
    sigc::signal<void(const std::string&)> status_text_change_;
    sigc::signal<void(const std::string&, const std::function<void()>&)> download_progress_;
    sigc::signal<void(const std::shared_ptr<Download>&)> download_started_;
    sigc::signal<void(unsigned)> find_result_;
    sigc::signal<void(const Question&)> question_;
    sigc::signal<void(unsigned)> question_taken_back_;
    sigc::signal<void()> page_gone_;
    sigc::signal<WebView*(bool)> new_window_;
    sigc::signal<void()> window_closing_;
    sigc::signal<std::string()> search_address_;
    sigc::signal<void(bool)> full_screen_change_;
    sigc::signal<void(const std::string&)> location_change_;
    sigc::signal<void(const std::string&)> link_hover_;
    sigc::signal<void(const whereami::Security&)> security_change_;
    sigc::signal<void(const std::string&)> page_shown_;
    sigc::signal<void(const std::string&, const std::string&)> title_change_;
    sigc::signal<void(const std::vector<std::string>&)> blocked_change_;

private:
    unsigned last_question_ = 0;
};

using WebViewFactory = std::function<std::unique_ptr<WebView>()>;
