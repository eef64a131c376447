#pragma once
// The page's script dialogs (alert, confirm, prompt, the leave-page
// question), asked in Czech in the row above the page rather than as the
// engine's dialog over it, so that the toolbar can always take the tab
// elsewhere.
#include <webkit2/webkit2.h>

#include <string>

namespace webkit {

class TabView;

class ScriptDialogs {
public:
    explicit ScriptDialogs(TabView& tab) : tab_(tab) {}
    ScriptDialogs(const ScriptDialogs&) = delete;
    ScriptDialogs& operator=(const ScriptDialogs&) = delete;

    void attach(WebKitWebView* view);
    void detach(WebKitWebView* view);

    // Answers the dialog asked, if any: ok is OK (or leaving the page), and
    // takes the question back.
    void answer(bool ok);
    // Whether a dialog waits for the user's answer.
    bool waiting() const { return dialog_ != nullptr; }

private:
    static gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, ScriptDialogs* self);
    void show(WebKitScriptDialog* dialog);
    // The user's answer to the dialog asked (by number).
    void answered(unsigned asked, bool ok, const std::string& text);
    void close(bool ok, const std::string& text);

    TabView& tab_;
    WebKitScriptDialog* dialog_ = nullptr;
    // The dialogs asked so far, and the question of the one that waits.
    unsigned asked_ = 0;
    unsigned question_ = 0;
};

}  // namespace webkit
