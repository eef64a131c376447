#pragma once
// What the parts of a tab's web view (each in a file of its own) see of the
// tab: the engine view on show, what the tab tells the window, the questions
// it asks, the program's own pages it shows, and its other parts. The view
// (view.h) is the one that has it.
#include <webkit2/webkit2.h>

#include <string>

#include "engine/webview.h"
#include "engine/whereami.h"

namespace webkit {

class ContextMenus;
class HungWatch;
class Logins;
class Profile;
class ScriptDialogs;
class UserInput;
class WindowRow;

class TabView {
public:
    // The engine view on show; null while the tab is unused.
    virtual WebKitWebView* shown() const = 0;

    // -- Told to the window --
    virtual void tell_status(const std::string& text) = 0;
    virtual void tell_progress(int progress, int progress_max) = 0;
    virtual void tell_location(const std::string& address) = 0;
    virtual void tell_link(const std::string& address) = 0;
    virtual void tell_security(const whereami::Security& security) = 0;
    // A page asks for a window (foreground) or a link behind the page: the
    // view the window answers with, or null.
    virtual WebView* open_window(bool foreground) = 0;
    // The window a page opened, on show, was closed by a script.
    virtual void window_closed() = 0;
    virtual unsigned ask(const WebView::Question& question) = 0;
    virtual void take_back(unsigned question) = 0;
    // What a line about the page is: lines of one kind in a row are one
    // line, counted, however many a page brings about.
    enum class Notice { window_blocked, elsewhere_blocked, no_application, download_refused };
    // A line about the page of the view, until the tab shows another page;
    // said only while that view is on show.
    virtual void note(WebKitWebView* view, Notice kind, const std::string& text) = 0;

    // -- The tab's engine views --
    virtual void attach(WebKitWebView* view) = 0;
    virtual void detach(WebKitWebView* view) = 0;
    // Puts the engine view on show in place of the one there.
    virtual void show_window(WebKitWebView* window) = 0;
    // The engine view on show was taken away and nothing takes its place.
    virtual void show_nothing() = 0;
    virtual void report_history() = 0;
    // The page on show is gone: its line and its questions with it.
    virtual void page_gone() = 0;
    // One of the program's own pages in place of the one at the address,
    // which the tab goes on standing for (for Refresh), and that address
    // while one is on show (empty otherwise).
    virtual void show_instead(const std::string& uri, const std::string& page) = 0;
    virtual std::string& stands_for() = 0;

    // -- Its parts --
    virtual Profile& profile() = 0;
    virtual UserInput& input() = 0;
    virtual ContextMenus& menus() = 0;
    virtual HungWatch& hung() = 0;
    virtual ScriptDialogs& dialogs() = 0;
    virtual Logins& logins() = 0;
    virtual WindowRow& windows() = 0;

protected:
    ~TabView() = default;
};

}  // namespace webkit
