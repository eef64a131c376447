// Ads and trackers: blocked in both tabs from the start; Nástroje turns the
// blocking off and on again, and exempts the site of the active tab.
#include "web/web.h"

void TForm1::build_blocking()
{
    Blokovat1.set_active(true);
    NastavenMenu.append(Blokovat1);
    NastavenMenu.append(Neblokovat1);
}

void TForm1::connect_blocking()
{
    Blokovat1.signal_toggled().connect(sigc::mem_fun(*this, &TForm1::Blokovat1Click));
    Neblokovat1.signal_activate().connect(sigc::mem_fun(*this, &TForm1::Neblokovat1Click));
}

void TForm1::Blokovat1Click()
{
    for (Tab* tab : tabs_)
        tab->view->SetContentBlocking(Blokovat1.get_active());
}

void TForm1::Neblokovat1Click()
{
    if (WebView* view = ActiveView())
        view->ExemptSite();
}
