// The main window's favourites: the menu "Oblíbené" adds the active tab's
// page (Ctrl+D too), opens the dialog that edits them, and lists them, each
// opening in the active tab as its address typed into the box would. The
// list is read once the home page has loaded (see open_history_later), or
// when the user first asks for it; the menu shows what is known meanwhile.
#include "engine/shownaddress.h"
#include "engine/pagetext.h"
#include "web/web.h"

namespace {
// How many characters of a favourite's name its menu item shows.
constexpr std::size_t menu_chars = 60;
}  // namespace

void TForm1::build_favourites()
{
    OblibeneMenu.append(Pridat1);
    OblibeneMenu.append(Upravit1);
    OblibeneMenu.append(OblibeneSeparator);
    // The key is the window's (see the shortcut table); the item only shows it.
    if (auto* label = dynamic_cast<Gtk::AccelLabel*>(Pridat1.get_child()))
        label->set_accel(GDK_KEY_d, Gdk::CONTROL_MASK);
    Oblibene1.set_submenu(OblibeneMenu);
    MainMenu1.append(Oblibene1);
}

void TForm1::connect_favourites()
{
    Pridat1.signal_activate().connect(sigc::mem_fun(*this, &TForm1::Pridat1Click));
    Upravit1.signal_activate().connect(sigc::mem_fun(*this, &TForm1::Upravit1Click));
    OblibeneMenu.signal_show().connect([this] { favourites_.open(); });
    favourites_.signal_changed().connect(sigc::mem_fun(*this, &TForm1::show_favourites));
    show_favourites();
}

// The menu's items after the separator follow the list, and a file that
// could not be used is told once, in the active tab's bottom panel.
void TForm1::show_favourites()
{
    for (auto& item : OblibeneItems)
        OblibeneMenu.remove(*item);
    OblibeneItems.clear();
    for (const Favourites::Favourite& favourite : favourites_.list()) {
        auto item = std::make_unique<Gtk::MenuItem>(favourite_name(favourite, menu_chars));
        item->set_tooltip_text(pagetext::shown_text(shownaddress::shown(favourite.address)));
        item->signal_activate().connect([this, address = favourite.address] { OblibenaClick(address); });
        OblibeneMenu.append(*item);
        item->show();
        OblibeneItems.push_back(std::move(item));
    }
    OblibeneSeparator.set_visible(!OblibeneItems.empty());
    const std::string notice = favourites_.take_notice();
    if (Tab* tab = active_tab(); tab && !notice.empty())
        tab->ShowStatus(notice);
}

void TForm1::Pridat1Click()
{
    Tab* tab = active_tab();
    if (!tab)
        return;
    const std::string address = tab->view->LocationURL();
    if (address.empty())
        return;
    tab->ShowStatus(favourites_.add(address, tab->view->Title()) ? "Stránka je přidána do oblíbených."
                                                                  : "Stránka už v oblíbených je.");
}

void TForm1::Upravit1Click()
{
    favourites_.open();
    if (!OblibeneDialog)
        OblibeneDialog = std::make_unique<FavouritesDialog>(*this, favourites_);
    OblibeneDialog->Open();
}

// The address goes into the box and on as Enter in the box sends it: the
// box and the tab's caption follow the same rules.
void TForm1::OblibenaClick(const std::string& address)
{
    adr.set_text(address);
    adrKeyPress(U'\r');
}
