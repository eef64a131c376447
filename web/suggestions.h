#pragma once
// The address box's offers: the pages visited whose address or title holds
// what the user types, in GTK's completion list under the box (which screen
// readers read as a list). Enter on one puts its address in the box and
// goes there, as Enter in the box does; a click or Tab only puts it in the
// box. Only the
// user's typing brings offers up: the text the program puts into the box
// (a tab's address, Home) never does.
#include <gtkmm.h>

#include <functional>

#include "engine/history.h"

class AddressSuggestions {
public:
    // How many pages are offered at most.
    static constexpr int most_offered = 8;

    // go: what Enter in the box runs.
    AddressSuggestions(Gtk::Entry& box, History& history, std::function<void()> go);
    ~AddressSuggestions();
    AddressSuggestions(const AddressSuggestions&) = delete;
    AddressSuggestions& operator=(const AddressSuggestions&) = delete;

    // The offers to choose from: address, title, and the address as shown.
    Glib::RefPtr<Gtk::ListStore> Offers() const { return offers_; }

private:
    bool key_taken(GdkEventKey* event);
    bool chosen(const Gtk::TreeModel::iterator& offer);
    void changed();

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
    sigc::connection key_connection_, changed_connection_;
};
