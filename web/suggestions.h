#pragma once
// The address box's offers: the favourites, then the pages visited, whose
// address or title holds what the user types; the pages visited are looked
// for away from the window's thread (the favourites, which are few, in
// memory) and shown as they come, in GTK's completion list under the box (which screen
// readers read as a list). Enter on one puts its address in the box and
// goes there, as Enter in the box does; a click or Tab only puts it in the
// box. Only the
// user's typing brings offers up: the text the program puts into the box
// (a tab's address, Home) never does.
#include <gtkmm.h>

#include <functional>
#include <memory>

#include "engine/favourites.h"
#include "engine/history.h"

class AddressSuggestions {
public:
    // How many pages are offered at most, favourites and pages visited together.
    static constexpr int most_offered = 8;

    // go: what Enter in the box runs.
    AddressSuggestions(Gtk::Entry& box, History& history, Favourites& favourites, std::function<void()> go);
    ~AddressSuggestions();
    AddressSuggestions(const AddressSuggestions&) = delete;
    AddressSuggestions& operator=(const AddressSuggestions&) = delete;

    // The offers to choose from: address, title, and the address as shown.
    Glib::RefPtr<Gtk::ListStore> Offers() const { return offers_; }

private:
    bool key_taken(GdkEventKey* event);
    bool chosen(const Gtk::TreeModel::iterator& offer);
    void changed();
    // The favourites found for the text first, then the pages visited not among them.
    void offer(const Glib::ustring& typed, const std::vector<History::Page>& pages);

    struct Columns : Gtk::TreeModelColumnRecord {
        Gtk::TreeModelColumn<Glib::ustring> address, title, shown;
        Columns()
        {
            add(address);
            add(title);
            add(shown);
        }
    };
    Gtk::Entry& box_;
    History& history_;
    Favourites& favourites_;
    std::function<void()> go_;
    Columns columns_;
    Glib::RefPtr<Gtk::ListStore> offers_;
    Glib::RefPtr<Gtk::EntryCompletion> completion_;
    // The last key the box was given; a change made while it is the event
    // being handled is the user's typing.
    guint32 key_time_ = 0;
    guint key_value_ = 0;
    // Whether the offers stand for the box's text as the user typed it.
    bool offering_ = false;
    // While the box's change is the answer's own, not the user's.
    bool refreshing_ = false;
    sigc::connection key_connection_, changed_connection_;
    // For the history's answers, which may come after the box is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
