// Saved passwords: when a tab's page sends a login not saved yet, the bar at
// the top of the tab offers to save it; the answer goes back to the view,
// which keeps the login (or the refusal) in the desktop's secret store.
#include "engine/pagetext.h"
#include "web/web.h"

void TForm1::build_password_bar(Tab& tab)
{
    tab.sheet.pack_start(*tab.password_bar, Gtk::PACK_SHRINK);
    tab.sheet.reorder_child(*tab.password_bar, 0);
}

void TForm1::connect_password_bar(Tab& tab)
{
    tab.view->signal_password_offer().connect(sigc::mem_fun(*this, tab.password_offer));
    tab.password_bar->signal_answer().connect([this, &tab](bool save) { answer_password(tab, save); });
}

void TForm1::WebBrowser1PasswordOffer(const WebView::PasswordOffer& offer)
{
    offer_password(tab1_, offer);
}

void TForm1::WebBrowser2PasswordOffer(const WebView::PasswordOffer& offer)
{
    offer_password(tab2_, offer);
}

// A newer login of the tab takes the place of one not answered.
void TForm1::offer_password(Tab& tab, const WebView::PasswordOffer& offer)
{
    tab.password_answer = offer.answer;
    tab.password_bar->Ask("Uložit heslo pro " + pagetext::shown_text(offer.host) + "?");
}

void TForm1::answer_password(Tab& tab, bool save)
{
    if (auto answer = std::exchange(tab.password_answer, nullptr))
        answer(save);
}
