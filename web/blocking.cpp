// Ads and trackers: blocked in both tabs from the start; Nástroje turns the
// blocking off and on again, and exempts the site of the active tab. Each
// tab's bottom panel counts the requests of its page that were blocked.
#include <map>

#include "platform/controls/style.h"
#include "web/web.h"

void TForm1::build_blocking()
{
    Blokovat1.set_active(true);
    NastavenMenu.append(Blokovat1);
    NastavenMenu.append(Neblokovat1);
}

// After the tabs are built: the count goes right of the address line.
void TForm1::connect_blocking()
{
    Blokovat1.signal_toggled().connect(sigc::mem_fun(*this, &TForm1::Blokovat1Click));
    Neblokovat1.signal_activate().connect(sigc::mem_fun(*this, &TForm1::Neblokovat1Click));
    const std::pair<Tab*, Gtk::Label*> counts[] = {{&Tab1, &Blocked1}, {&Tab2, &Blocked2}};
    for (auto [tab, label] : counts) {
        set_font(*label, 11, false, "#d0d0d0");
        label->set_no_show_all(true);
        tab->Row.pack_start(*label, Gtk::PACK_SHRINK);
        tab->Row.reorder_child(*label, 1);
    }
    WebBrowser1->signal_blocked_change().connect(sigc::mem_fun(*this, &TForm1::WebBrowser1BlockedChange));
    WebBrowser2->signal_blocked_change().connect(sigc::mem_fun(*this, &TForm1::WebBrowser2BlockedChange));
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

void TForm1::WebBrowser1BlockedChange(const std::vector<std::string>& hosts)
{
    show_blocked(Blocked1, hosts);
}

void TForm1::WebBrowser2BlockedChange(const std::vector<std::string>& hosts)
{
    show_blocked(Blocked2, hosts);
}

// The hosts in the order first blocked, each with how many of its requests were.
void TForm1::show_blocked(Gtk::Label& label, const std::vector<std::string>& hosts)
{
    label.set_visible(!hosts.empty());
    label.set_text("Blokováno: " + std::to_string(hosts.size()));
    std::map<std::string, std::size_t> per_host;
    std::string tooltip = "Zablokované požadavky:";
    for (const std::string& host : hosts)
        ++per_host[host];
    for (const std::string& host : hosts) {
        const auto count = per_host.find(host);
        if (count->second == 0)
            continue;
        tooltip += "\n" + host + (count->second > 1 ? " (" + std::to_string(count->second) + "×)" : "");
        count->second = 0;
    }
    label.set_tooltip_text(tooltip);
}
