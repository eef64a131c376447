#pragma once
// A web view that records what it is asked to do, refuses back and forward
// like the real one when there is nowhere to go, and lets the test raise its
// events.
#include <string>
#include <vector>

#include "engine/webview.h"

class RecordingView : public WebView {
public:
    // Takes the keyboard focus as the page does.
    RecordingView() { box_.set_can_focus(true); }
    Gtk::Widget& widget() override { return box_; }
    void Navigate(const std::string& address) override;
    // Kept apart from the calls: the Navigate that follows is still a call.
    void StartEarly(const std::string& address) override { started_early = address; }
    void GoBack() override;
    void GoForward() override;
    void Refresh() override;
    void Stop() override;
    std::string LocationURL() const override { return location; }
    void Print(Gtk::Window& parent) override;
    double ZoomLevel() const override { return zoom; }
    void SetZoomLevel(double level) override;
    void Find(const std::string& text) override;
    void FindNext() override;
    void FindPrevious() override;
    void FindFinish() override;
    void ClearSiteData() override { calls.push_back("ClearSiteData"); }
    void SavedLoginsChanged() override { calls.push_back("SavedLoginsChanged"); }
    void SetContentBlocking(bool on) override { calls.push_back(on ? "SetContentBlocking(on)" : "SetContentBlocking(off)"); }
    void ExemptSite() override { calls.push_back("ExemptSite"); }
    std::string Title() const override { return title; }
    // Its pages are its location, which is what they restore, unless the
    // state is unreadable.
    std::vector<std::uint8_t> SessionState() const override { return {location.begin(), location.end()}; }
    std::string RestoreSession(const std::vector<std::uint8_t>& state) override;

    void RaiseCommandStateChange(int command, int enable) { command_state_change_.emit(command, enable); }
    void RaiseProgressChange(int progress, int max) { progress_change_.emit(progress, max); }
    void RaiseStatusTextChange(const std::string& text) { status_text_change_.emit(text); }
    void RaiseDownloadProgress(const std::string& text, const std::function<void()>& cancel)
    {
        download_progress_.emit(text, cancel);
    }
    void RaiseDownloadStarted(const std::shared_ptr<Download>& download) { download_started_.emit(download); }
    void RaiseFindResult(unsigned matches) { find_result_.emit(matches); }
    // Asks the question; returns its id.
    unsigned RaiseQuestion(const Question& question) { return ask(question); }
    void RaiseQuestionTakenBack(unsigned id) { take_back(id); }
    void RaisePageGone() { page_gone_.emit(); }
    // Asks whether the origin's page may have what kind (Location,
    // Notifications) stands for; its answers go to answers as
    // "allow <origin>" or "refuse <origin>".
    void RaisePermissionRequest(Question::Kind kind, const std::string& origin);
    WebView* RaiseNewWindow(bool foreground) { return new_window_.emit(foreground); }
    void RaiseWindowClosing() { window_closing_.emit(); }
    void RaiseBlockedChange(const std::vector<std::string>& hosts) { blocked_change_.emit(hosts); }
    std::string RaiseSearchAddress() { return search_address_.emit(); }
    // An offer to save a login for the host; its answers go to answers as
    // "save <host>" or "never <host>".
    void RaisePasswordOffer(const std::string& host);
    // The view shows a page at the address, which becomes its location; it
    // has no title until told.
    void RaisePageShown(const std::string& address)
    {
        location = address;
        title.clear();
        page_shown_.emit(address);
    }
    void RaiseLocationChange(const std::string& address)
    {
        location = address;
        location_change_.emit(address);
    }
    // The page on show has the title.
    void RaiseTitleChange(const std::string& address, const std::string& page_title)
    {
        title = page_title;
        title_change_.emit(address, page_title);
    }

    std::vector<std::string> calls;
    std::string started_early;
    std::string location;
    std::string title;
    bool can_go_back = false;
    bool can_go_forward = false;
    double zoom = 1.0;
    std::vector<std::string> answers;
    // A state RestoreSession cannot read.
    static constexpr const char* unreadable = "unreadable";

private:
    Gtk::Box box_;
};
