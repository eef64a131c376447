#pragma once
// "Oblíbené": the favourites in the user's order, to rename, move and
// delete. Modal to the main window, but it does not hold the caller: it
// works on the favourites directly, and the menu follows them.
#include <gtkmm.h>

#include <optional>
#include <string>

#include "engine/favourites.h"

// A favourite as the menu and the dialog name it: its title, or its address
// (as shown) when it has none, cut to `most` characters.
std::string favourite_name(const Favourites::Favourite& favourite, std::size_t most);

class FavouritesDialog : public Gtk::Dialog {
public:
    FavouritesDialog(Gtk::Window& parent, Favourites& favourites);
    ~FavouritesDialog() override;

    // Shows the dialog over its parent, the list's first favourite chosen
    // or the one chosen last time.
    void Open();

    // The favourites, by title and address.
    Gtk::ScrolledWindow Scroll;
    Gtk::TreeView List;
    // The chosen favourite's title: Enter, or leaving the box, renames it.
    Gtk::Label TitleLabel{"_Název:", true};
    Gtk::Entry TitleBox;
    Gtk::Button Up{"_Nahoru", true}, Down{"_Dolů", true}, Delete{"_Smazat", true};
    Gtk::Button* CloseButton = nullptr;

    void UpClick();
    void DownClick();
    void DeleteClick();
    void TitleBoxActivate();

protected:
    bool on_delete_event(GdkEventAny* event) override;
    void on_hide() override;

private:
    struct Columns : Gtk::TreeModelColumnRecord {
        Gtk::TreeModelColumn<Glib::ustring> title, address;
        Columns()
        {
            add(title);
            add(address);
        }
    };
    // The place (0 first) of the favourite chosen in the list.
    std::optional<std::size_t> chosen();
    void choose(std::size_t place);
    // The list as the favourites stand, the same place chosen.
    void show_list();
    void chosen_changed();
    void move(int by);

    Favourites& favourites_;
    Columns columns_;
    Glib::RefPtr<Gtk::ListStore> rows_;
    // While the list is refilled: its choice changes are not the user's.
    bool filling_ = false;
    // The address of the favourite whose title the title box shows.
    std::string titled_;
    sigc::connection changed_;
};
