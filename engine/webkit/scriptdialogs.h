#pragma once
// The page's script dialogs (alert, confirm, prompt, the leave-page
// question), shown in Czech in a bar above the page rather than as the
// engine's dialog over it, so that the toolbar can always take the tab
// elsewhere.
#include <webkit2/webkit2.h>

#include <gtkmm.h>

#include <memory>

namespace webkit {

class WebKitView;

class ScriptDialogs {
public:
    explicit ScriptDialogs(WebKitView& tab) : tab_(tab) {}
    ScriptDialogs(const ScriptDialogs&) = delete;
    ScriptDialogs& operator=(const ScriptDialogs&) = delete;

    void attach(WebKitWebView* view);
    void detach(WebKitWebView* view);

    // Answers the dialog on show, if any: ok is OK (or leaving the page).
    void answer(bool ok);
    // Whether a dialog waits for the user's answer.
    bool waiting() const { return dialog_ != nullptr; }

private:
    static gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, ScriptDialogs* self);
    void build_bar();
    void show(WebKitScriptDialog* dialog);

    WebKitView& tab_;
    struct DialogBar {
        Gtk::InfoBar bar;
        Gtk::Label text;
        Gtk::Entry entry;
        Gtk::Button* ok = nullptr;
        Gtk::Button* cancel = nullptr;
    };
    std::unique_ptr<DialogBar> dialog_bar_;
    WebKitScriptDialog* dialog_ = nullptr;
};

}  // namespace webkit
