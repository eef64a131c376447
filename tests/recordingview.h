#pragma once
// A web view that records what it is asked to do, refuses back and forward
// like the real one when there is nowhere to go, and lets the test raise its
// events.
#include <string>
#include <vector>

#include "platform/webview.h"

class RecordingView : public WebView {
public:
    Gtk::Widget& widget() override { return box_; }
    void Navigate(const std::string& address) override;
    void GoBack() override;
    void GoForward() override;
    void Refresh() override;
    void Stop() override;
    std::string LocationURL() const override { return location; }
    void Print(Gtk::Window& parent) override;

    void RaiseCommandStateChange(int command, int enable) { command_state_change_.emit(command, enable); }
    void RaiseProgressChange(int progress, int max) { progress_change_.emit(progress, max); }
    void RaiseStatusTextChange(const std::string& text) { status_text_change_.emit(text); }
    WebView* RaiseNewWindow(bool foreground) { return new_window_.emit(foreground); }
    void RaiseWindowClosing() { window_closing_.emit(); }
    std::string RaiseSearchAddress() { return search_address_.emit(); }

    std::vector<std::string> calls;
    std::string location;
    bool can_go_back = false;
    bool can_go_forward = false;

private:
    Gtk::Box box_;
};
