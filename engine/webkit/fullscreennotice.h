#pragma once
// Each time a page of the tab takes the whole screen, a notice over it says
// for a few seconds whose page it is and that Esc leaves: a page on the whole
// screen can draw anything, a toolbar with a lock and a bank's address too.
#include <webkit2/webkit2.h>

#include <gtkmm.h>

namespace webkit {

class FullScreenNotice {
public:
    FullScreenNotice();
    ~FullScreenNotice();
    FullScreenNotice(const FullScreenNotice&) = delete;
    FullScreenNotice& operator=(const FullScreenNotice&) = delete;

    void attach(WebKitWebView* view);
    void detach(WebKitWebView* view);

private:
    static constexpr unsigned shown_seconds = 4;

    static gboolean on_enter(WebKitWebView* view, FullScreenNotice* self);
    static gboolean on_leave(WebKitWebView* view, FullScreenNotice* self);
    void show_over(WebKitWebView* view);
    void hide();

    Gtk::Window window_{Gtk::WINDOW_POPUP};
    Gtk::Label text_;
    sigc::connection place_;
    sigc::connection hide_;
};

}  // namespace webkit
