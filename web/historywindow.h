#pragma once
// "Historie": the pages visited, the last visited first, under the day of
// their last visit, each with its title and its address as the program shows
// addresses. The search box finds pages as the address box does (in the
// address or the title, without case and diacritics). Enter or a double
// click opens the page in the main window's active tab, as a typed address;
// Delete or "Smazat" forgets it. Not modal: the window may stay open beside
// the main window, and shows the pages visited meanwhile.
// The pages are asked of the history, away from the window's thread, a few
// hundred at a time, and more as the list is scrolled to its end: the window
// never holds rows for thousands of pages nobody looks at.
#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "engine/history.h"
#include "platform/form.h"

class HistoryWindow : public Form {
public:
    // How many pages are asked for at a time.
    static constexpr int rows_per_part = 500;
    // How long after a change of the history the list is asked for again:
    // the changes of one page's load (its visit, its titles) come as one.
    static constexpr unsigned refresh_delay_ms = 300;

    // open: what opens an address in the main window's active tab.
    HistoryWindow(Gtk::Window& owner, History& history, std::function<void(const std::string&)> open);
    ~HistoryWindow() override;

    // Shows the window with the history as it is now, or brings it forward.
    void Open();

    // The heading of the day of a visit seen at `now` (seconds since the
    // epoch, days of the local time): "Dnes", "Včera", or the date, as
    // "pondělí 14. prosince 2026".
    static std::string DayHeading(std::int64_t visit, std::int64_t now);

    Gtk::Box Layout{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box SearchRow{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Label SearchLabel{"_Hledat v historii:", true};
    Gtk::SearchEntry Search;
    Gtk::ScrolledWindow Scroll;
    Gtk::TreeView List;
    Gtk::ButtonBox Buttons;
    Gtk::Button Smazat{"_Smazat", true};
    Gtk::Button Zavrit{"_Zavřít", true};

    // The list's columns: the title (or a day's heading), the address as
    // shown, the address itself (empty in a day's row), and the weight of
    // the row's letters (a day's heading is bold).
    struct Columns : Gtk::TreeModelColumnRecord {
        Gtk::TreeModelColumn<Glib::ustring> title, shown, address;
        Gtk::TreeModelColumn<int> weight;
        // A page's last visit; a day's row, the visit it was made for.
        Gtk::TreeModelColumn<gint64> visit;
        Columns()
        {
            add(title);
            add(shown);
            add(address);
            add(weight);
            add(visit);
        }
    };
    const Columns columns;
    Glib::RefPtr<Gtk::TreeStore> Pages() const { return pages_; }

    // Handlers
    void SearchChange();
    void SearchStop();
    void ListRowActivated(const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn* column);
    bool ListKeyDown(GdkEventKey* event);
    void ListSelectionChange();
    void ScrollChange();
    void SmazatClick();
    void HistoryChange();

private:
    void build_list();
    void connect_handlers();

    // A new search starts at the top; a refresh keeps the rows and the place
    // the user had; more goes on after the last row; the top asks again
    // only for the newest part, for a user far down the rows.
    enum class Ask { search, refresh, more, top };
    void ask(Ask kind);
    void listed(const std::vector<History::Visit>& pages, Ask kind, int limit);
    void add_rows(const std::vector<History::Visit>& pages);
    void list_anew(const std::vector<History::Visit>& pages);
    Gtk::TreeModel::iterator add_page(const Gtk::TreeModel::iterator& day, const History::Visit& page, int position);
    int day_of_row(const Gtk::TreeModel::iterator& row) const;
    Gtk::TreeModel::iterator add_day(const Gtk::TreeModel::iterator& row, std::int64_t visit, std::int64_t now);
    void update_top(const std::vector<History::Visit>& pages);
    Gtk::TreeModel::iterator place_after(const Gtk::TreeModel::iterator& before, const History::Visit& page,
                                         std::int64_t now);
    // Takes a page's row out, and its day's row when it was the last;
    // returns the row that followed.
    Gtk::TreeModel::iterator remove_row(const Gtk::TreeModel::iterator& row);
    // How many pages are listed down to the last one on show.
    int pages_to_view_end();
    // The page row of the address, if it is listed.
    Gtk::TreeModel::iterator row_of(const std::string& address);
    std::string address_at(const Gtk::TreeModel::Path& path);
    void select(const Gtk::TreeModel::iterator& row);

    History& history_;
    std::function<void(const std::string&)> open_;
    Glib::RefPtr<Gtk::TreeStore> pages_;
    // The day's row the next page of the same day goes under, and its day.
    Gtk::TreeModel::iterator day_row_;
    int day_ = 0;
    // The page rows listed, by address, and the last page listed.
    std::map<std::string, Gtk::TreeModel::iterator> rows_by_address_;
    std::optional<History::Visit> last_;
    // Whether the history may have more pages than are listed, and whether
    // an answer is awaited (the number of the newest question).
    bool more_ = false;
    bool asking_ = false;
    unsigned asked_ = 0;
    sigc::connection changed_connection_, refresh_;
    // For the history's answers, which may come after the window is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
