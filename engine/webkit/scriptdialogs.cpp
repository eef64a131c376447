#include "engine/webkit/scriptdialogs.h"

#include "engine/pagetext.h"
#include "engine/webkit/view.h"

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
    if (view != self->tab_.view_)
        return TRUE;
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    if (self->tab_.hung_.leaving() && type != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        // Asked to leave, the page answers with another dialog: it is
        // holding the tab. Returning unanswered dismisses this one.
        self->tab_.hung_.replay_later();
        return TRUE;
    }
    self->show(dialog);
    return TRUE;
}

void ScriptDialogs::build_bar()
{
    dialog_bar_ = std::make_unique<DialogBar>();
    DialogBar& d = *dialog_bar_;
    d.bar.set_message_type(Gtk::MESSAGE_QUESTION);
    d.text.set_line_wrap(true);
    // A page's word as long as the line is broken too, rather than pushing
    // the buttons off the screen.
    d.text.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    d.text.set_selectable(true);
    d.text.set_xalign(0);
    d.text.set_max_width_chars(100);
    auto& content = dynamic_cast<Gtk::Box&>(*d.bar.get_content_area());
    content.set_orientation(Gtk::ORIENTATION_VERTICAL);
    content.pack_start(d.text, Gtk::PACK_SHRINK);
    content.pack_start(d.entry, Gtk::PACK_SHRINK);
    d.text.show();
    d.entry.set_activates_default(true);
    d.ok = d.bar.add_button("OK", Gtk::RESPONSE_OK);
    d.cancel = d.bar.add_button("Zrušit", Gtk::RESPONSE_CANCEL);
    d.ok->set_can_default(true);
    d.bar.signal_response().connect([this](int response) { answer(response == Gtk::RESPONSE_OK); });
    // Below the hung-page bar.
    tab_.box_.pack_start(d.bar, Gtk::PACK_SHRINK);
    tab_.box_.reorder_child(d.bar, tab_.hung_.bar_built() ? 1 : 0);
    d.bar.set_no_show_all(true);
}

void ScriptDialogs::show(WebKitScriptDialog* dialog)
{
    answer(false);
    if (!dialog_bar_)
        build_bar();
    DialogBar& d = *dialog_bar_;
    dialog_ = webkit_script_dialog_ref(dialog);
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    const bool leave = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
    const gchar* asked = webkit_script_dialog_get_message(dialog);
    const std::string message = pagetext::shown_text(asked ? asked : "", pagetext::message_chars, true);
    // The engine's leave-page question carries an English text of its own;
    // the page's own text there is not shown by browsers either.
    d.text.set_text(leave ? "Opravdu chcete tuto stránku opustit? Co jste na ní změnili, nemusí být uloženo."
                          : message);
    d.ok->set_label(leave ? "Opustit stránku" : "OK");
    d.cancel->set_label(leave ? "Zůstat na stránce" : "Zrušit");
    d.cancel->set_visible(type != WEBKIT_SCRIPT_DIALOG_ALERT);
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        const gchar* text = webkit_script_dialog_prompt_get_default_text(dialog);
        d.entry.set_text(text ? text : "");
        d.entry.get_accessible()->set_name(message);
        d.entry.show();
    } else {
        d.entry.hide();
    }
    d.bar.show();
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT)
        d.entry.grab_focus();
    else
        d.ok->grab_focus();
    d.ok->grab_default();
}

void ScriptDialogs::answer(bool ok)
{
    if (!dialog_)
        return;
    WebKitScriptDialog* dialog = dialog_;
    dialog_ = nullptr;
    dialog_bar_->bar.hide();
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        // Staying is the user's answer to the command that asked to leave.
        if (!ok)
            tab_.hung_.forget_command();
        webkit_script_dialog_confirm_set_confirmed(dialog, ok);
        break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog, ok);
        break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
        // Left unset, the page's prompt() returns null, as on Cancel.
        if (ok)
            webkit_script_dialog_prompt_set_text(dialog, dialog_bar_->entry.get_text().c_str());
        break;
    default:
        break;
    }
    webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
}

}  // namespace webkit
