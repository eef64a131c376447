#include "web/clearhistory.h"

ClearHistoryDialog::ClearHistoryDialog(Gtk::Window& parent)
    : Gtk::MessageDialog(parent, "Vymazat historii navštívených stránek?", false, Gtk::MESSAGE_QUESTION,
                         Gtk::BUTTONS_NONE, true)
{
    set_title("Vymazat historii");
    // GTK names a question dialog "Otázka" for screen readers; it is named as
    // its command.
    get_accessible()->set_name(get_title());
    set_secondary_text("Prohlížeč zapomene adresy, které nabízí při psaní do adresního řádku.");
    get_message_area()->pack_start(SiteData, Gtk::PACK_SHRINK);
    SiteData.show();
    add_button("Zrušit", Gtk::RESPONSE_CANCEL);
    add_button("Vymazat", Gtk::RESPONSE_OK);
    // Forgetting is not undone: Enter alone does not do it.
    set_default_response(Gtk::RESPONSE_CANCEL);
}

ClearHistoryDialog::Choice ClearHistoryDialog::Ask()
{
    const bool clear = run() == Gtk::RESPONSE_OK;
    hide();
    return {clear, clear && SiteData.get_active()};
}
