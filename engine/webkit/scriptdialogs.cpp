#include "engine/webkit/scriptdialogs.h"

#include <utility>

#include "engine/questions.h"
#include "engine/webkit/hungpage.h"
#include "engine/webkit/tabview.h"

namespace webkit {

void ScriptDialogs::attach(WebKitWebView* view)
{
    g_signal_connect(view, "script-dialog", G_CALLBACK(&ScriptDialogs::on_script_dialog), this);
}

void ScriptDialogs::detach(WebKitWebView* view)
{
    g_signal_handlers_disconnect_by_data(view, this);
}

gboolean ScriptDialogs::on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, ScriptDialogs* self)
{
    // A window out of sight gets its dialogs dismissed unanswered.
    if (view != self->tab_.shown())
        return TRUE;
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    if (self->tab_.hung().leaving() && type != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        // Asked to leave, the page answers with another dialog: it is
        // holding the tab. Returning unanswered dismisses this one.
        self->tab_.hung().replay_later();
        return TRUE;
    }
    self->show(dialog);
    return TRUE;
}

void ScriptDialogs::show(WebKitScriptDialog* dialog)
{
    answer(false);
    dialog_ = webkit_script_dialog_ref(dialog);
    questions::Dialog kind = questions::Dialog::alert;
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        kind = questions::Dialog::leave;
        break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        kind = questions::Dialog::confirm;
        break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
        kind = questions::Dialog::prompt;
        break;
    default:
        break;
    }
    const gchar* message = webkit_script_dialog_get_message(dialog);
    const gchar* text =
        kind == questions::Dialog::prompt ? webkit_script_dialog_prompt_get_default_text(dialog) : nullptr;
    const unsigned asked = ++asked_;
    question_ = tab_.ask(questions::page_dialog(
        kind, message ? message : "", text ? text : "", [this, asked](int answer, const std::string& typed) {
            answered(asked, answer == questions::dialog_ok, typed);
        }));
}

// Each answer goes to the dialog it was asked for; one the row drops with
// its page is cancelled.
void ScriptDialogs::answered(unsigned asked, bool ok, const std::string& text)
{
    if (asked != asked_ || !dialog_)
        return;
    question_ = 0;
    close(ok, text);
}

void ScriptDialogs::answer(bool ok)
{
    if (!dialog_)
        return;
    tab_.take_back(std::exchange(question_, 0));
    close(ok, {});
}

void ScriptDialogs::close(bool ok, const std::string& text)
{
    WebKitScriptDialog* dialog = std::exchange(dialog_, nullptr);
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        // Staying is the user's answer to the command that asked to leave.
        if (!ok)
            tab_.hung().forget_command();
        webkit_script_dialog_confirm_set_confirmed(dialog, ok);
        break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog, ok);
        break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
        // Left unset, the page's prompt() returns null, as on Cancel.
        if (ok)
            webkit_script_dialog_prompt_set_text(dialog, text.c_str());
        break;
    default:
        break;
    }
    webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
}

}  // namespace webkit
