#pragma once
// The pages the user keeps as favourites ("Oblíbené"): each its real
// address (as the engine has it, not as it is shown), a title and its
// place in the user's order. Kept in an SQLite file of the data folder of
// their own, apart from the history (forgetting the history keeps them),
// used on a thread of its own (DatabaseFile): the window never waits for
// it. They are few, so once read they are kept in memory, where the window
// reads and searches them; every change is made there at once and written
// to the file behind it. A damaged file is moved aside and a fresh one
// started, and the user is told once; a file another program holds is
// waited for, the changes meanwhile kept in memory.
#include <chrono>
#include <string>
#include <vector>

#include <sigc++/sigc++.h>

#include "engine/databasefile.h"

class Favourites {
public:
    struct Favourite {
        std::string address;
        std::string title;
        bool operator==(const Favourite&) const = default;
    };

    explicit Favourites(std::string path);
    // Writes what still waits (DatabaseFile::closing_wait at most; flush()
    // first to wait longer).
    ~Favourites();
    Favourites(const Favourites&) = delete;
    Favourites& operator=(const Favourites&) = delete;

    // Reads the list on the file's thread, when that has not been asked
    // yet; signal_changed() tells when it is known. Until then the file is
    // left alone.
    void open();
    bool known() const { return known_; }

    // The favourites in the user's order: those read, with this run's changes.
    const std::vector<Favourite>& list() const { return list_; }

    // Adds the page at the end; false (and nothing changes) when its address
    // is empty or already in the list. Opens the file. Added before the list
    // is known, it goes after those read.
    bool add(const std::string& address, const std::string& title);
    // Once the list is known (before, they do nothing): the favourite at
    // the place (0 first) gets the title ...
    void rename(std::size_t place, const std::string& title);
    // ... changes places with its neighbour before (by = -1) or after it
    // (by = 1) ... or goes.
    void move(std::size_t place, int by);
    void remove(std::size_t place);

    // The favourites whose address or title holds the typed text, compared as
    // the history compares (History::folded), in the user's order, `limit`
    // at most. Looked for in memory: they are few.
    std::vector<Favourite> matching(const std::string& typed, std::size_t limit) const;

    // Called on the window's thread when the list is known and after each change.
    sigc::signal<void()>& signal_changed() { return changed_; }
    // The text to tell the user, once, when the file could not be used as it
    // was (moved aside, or unusable); empty otherwise, and after it was taken.
    std::string take_notice();

    // Waits until what was asked to be written is written, `most` at most;
    // true when it is.
    bool flush(std::chrono::milliseconds most);

private:
    // The favourites as the file has them, with what is looked for in each.
    struct Stored {
        std::vector<Favourite> list;
        std::vector<std::string> folded;
    };
    void read(Stored stored);
    void write_order();

    bool opened_ = false;
    bool known_ = false;
    bool notice_taken_ = false;
    std::vector<Favourite> list_;
    // Each favourite's address and title as typed text is looked for in them.
    std::vector<std::string> folded_;
    sigc::signal<void()> changed_;
    // Last, so that it goes first: no answer of its comes to half-gone favourites.
    DatabaseFile file_;
};
