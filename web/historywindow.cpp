#include "web/historywindow.h"

#include <glib.h>

#include <algorithm>
#include <utility>

#include "engine/shownaddress.h"

namespace {

using Time = std::unique_ptr<GDateTime, decltype(&g_date_time_unref)>;

Time local_time(std::int64_t seconds)
{
    return Time(g_date_time_new_from_unix_local(seconds), g_date_time_unref);
}

// A day of the local time as one number (20261214); 0 for a time out of range.
int day_of(const Time& time)
{
    if (!time)
        return 0;
    return g_date_time_get_year(time.get()) * 10000 + g_date_time_get_month(time.get()) * 100 +
           g_date_time_get_day_of_month(time.get());
}

// A page's row is titled by its title, or by its address when it has none.
std::string title_of(const History::Visit& page, const std::string& shown)
{
    return page.title.empty() ? shown : page.title;
}

}  // namespace

HistoryWindow::HistoryWindow(Gtk::Window& owner, History& history, std::function<void(const std::string&)> open)
    : Form({.caption = "Historie", .client_width = 640, .client_height = 480, .escape_closes = true}),
      history_(history), open_(std::move(open)), pages_(Gtk::TreeStore::create(columns))
{
    // It stays with the main window, first over its middle, where it hides
    // neither the menu nor the address box.
    set_transient_for(owner);
    set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
    build_list();
    add(Layout);
    Layout.show_all();
    connect_handlers();
}

HistoryWindow::~HistoryWindow()
{
    changed_connection_.disconnect();
    refresh_.disconnect();
}

void HistoryWindow::build_list()
{
    Layout.set_border_width(8);
    Layout.set_spacing(6);
    SearchLabel.set_mnemonic_widget(Search);
    Search.get_accessible()->set_name("Hledat v historii");
    SearchRow.set_spacing(6);
    SearchRow.pack_start(SearchLabel, Gtk::PACK_SHRINK);
    SearchRow.pack_start(Search, Gtk::PACK_EXPAND_WIDGET);
    Layout.pack_start(SearchRow, Gtk::PACK_SHRINK);

    List.set_model(pages_);
    List.get_accessible()->set_name("Navštívené stránky");
    // The search box finds pages; the list's own typing search would only
    // jump among the rows listed.
    List.set_enable_search(false);
    // Rows of one height, columns of a set width: thousands of rows are laid
    // out without measuring each.
    const struct {
        const char* heading;
        const Gtk::TreeModelColumn<Glib::ustring>& text;
        int width;
    } shown_columns[] = {{"Název", columns.title, 320}, {"Adresa", columns.shown, 280}};
    for (const auto& shown : shown_columns) {
        auto* cell = Gtk::manage(new Gtk::CellRendererText);
        cell->property_ellipsize() = Pango::ELLIPSIZE_END;
        auto* column = Gtk::manage(new Gtk::TreeViewColumn(shown.heading, *cell));
        column->add_attribute(cell->property_text(), shown.text);
        column->add_attribute(cell->property_weight(), columns.weight);
        column->set_sizing(Gtk::TREE_VIEW_COLUMN_FIXED);
        column->set_fixed_width(shown.width);
        column->set_resizable(true);
        column->set_expand(true);
        List.append_column(*column);
    }
    List.set_fixed_height_mode(true);
    Scroll.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    Scroll.set_shadow_type(Gtk::SHADOW_IN);
    Scroll.add(List);
    Layout.pack_start(Scroll, Gtk::PACK_EXPAND_WIDGET);

    Buttons.set_layout(Gtk::BUTTONBOX_END);
    Buttons.set_spacing(6);
    Buttons.pack_start(Smazat);
    Buttons.pack_start(Zavrit);
    Smazat.set_sensitive(false);
    Layout.pack_start(Buttons, Gtk::PACK_SHRINK);
}

void HistoryWindow::connect_handlers()
{
    Search.signal_search_changed().connect(sigc::mem_fun(*this, &HistoryWindow::SearchChange));
    Search.signal_stop_search().connect(sigc::mem_fun(*this, &HistoryWindow::SearchStop));
    List.signal_row_activated().connect(sigc::mem_fun(*this, &HistoryWindow::ListRowActivated));
    List.signal_key_press_event().connect(sigc::mem_fun(*this, &HistoryWindow::ListKeyDown), false);
    List.get_selection()->signal_changed().connect(sigc::mem_fun(*this, &HistoryWindow::ListSelectionChange));
    Scroll.get_vadjustment()->signal_value_changed().connect(sigc::mem_fun(*this, &HistoryWindow::ScrollChange));
    Smazat.signal_clicked().connect(sigc::mem_fun(*this, &HistoryWindow::SmazatClick));
    Zavrit.signal_clicked().connect(sigc::mem_fun(*this, &HistoryWindow::Close));
    changed_connection_ = history_.signal_pages_changed().connect(sigc::mem_fun(*this, &HistoryWindow::HistoryChange));
}

void HistoryWindow::Open()
{
    ask(Ask::search);
    show();
    present();
    Search.grab_focus();
}

std::string HistoryWindow::DayHeading(std::int64_t visit, std::int64_t now)
{
    static const char* const weekdays[] = {"pondělí", "úterý", "středa", "čtvrtek", "pátek", "sobota", "neděle"};
    static const char* const months[] = {"ledna",    "února",    "března", "dubna", "května",    "června",
                                         "července", "srpna",    "září",   "října", "listopadu", "prosince"};
    const Time seen = local_time(visit), today = local_time(now);
    if (!seen || !today)
        return {};
    const Time yesterday(g_date_time_add_days(today.get(), -1), g_date_time_unref);
    const int day = day_of(seen);
    if (day == day_of(today))
        return "Dnes";
    if (day == day_of(yesterday))
        return "Včera";
    return std::string(weekdays[g_date_time_get_day_of_week(seen.get()) - 1]) + " " +
           std::to_string(g_date_time_get_day_of_month(seen.get())) + ". " +
           months[g_date_time_get_month(seen.get()) - 1] + " " + std::to_string(g_date_time_get_year(seen.get()));
}

// ---- Asking the history ----

void HistoryWindow::ask(Ask kind)
{
    if (kind == Ask::more && (!more_ || asking_))
        return;
    // What is asked for now sees every change so far.
    if (kind != Ask::more)
        refresh_.disconnect();
    // A refresh lists again the pages down to the last one on show, and a
    // part more: not thousands scrolled past and left.
    const int limit = rows_per_part + (kind == Ask::refresh ? pages_to_view_end() : 0);
    const unsigned asked = ++asked_;
    asking_ = true;
    std::weak_ptr<bool> alive = alive_;
    history_.list(Search.get_text(), kind == Ask::more ? last_ : std::optional<History::Visit>{}, limit,
                  [this, alive, asked, kind, limit](const std::vector<History::Visit>& pages) {
                      if (alive.lock() && asked == asked_)
                          listed(pages, kind, limit);
                  });
}

void HistoryWindow::listed(const std::vector<History::Visit>& pages, Ask kind, int limit)
{
    asking_ = false;
    const bool part_full = static_cast<int>(pages.size()) == limit;
    if (kind == Ask::more) {
        more_ = part_full;
        add_rows(pages);
        return;
    }
    // A refresh keeps the selected row, and the row at the top of the list
    // where it was.
    std::string selected, top;
    if (kind != Ask::search) {
        if (auto row = List.get_selection()->get_selected())
            selected = Glib::ustring((*row)[columns.address]);
        Gtk::TreeModel::Path start, end;
        if (List.get_visible_range(start, end))
            top = address_at(start);
    }
    // Fewer pages than asked for are all there are: they are listed anew.
    if (kind == Ask::top && part_full) {
        update_top(pages);
    } else {
        more_ = part_full;
        list_anew(pages);
    }
    if (auto row = row_of(selected))
        select(row);
    if (auto row = row_of(top))
        List.scroll_to_row(pages_->get_path(row), 0.0);
    ListSelectionChange();
}

// Filled while the list is not shown: each row added to a shown list would
// be measured and told to screen readers one by one.
void HistoryWindow::list_anew(const std::vector<History::Visit>& pages)
{
    List.unset_model();
    pages_->clear();
    rows_by_address_.clear();
    day_row_ = Gtk::TreeModel::iterator();
    day_ = 0;
    last_.reset();
    add_rows(pages);
    List.set_model(pages_);
    List.expand_all();
}

// Pages go under the day of their last visit, in the order they come; a
// page listed already (visited again meanwhile) is not listed twice.
void HistoryWindow::add_rows(const std::vector<History::Visit>& pages)
{
    const std::int64_t now = g_get_real_time() / G_USEC_PER_SEC;
    std::vector<Gtk::TreeModel::iterator> new_days;
    std::vector<const History::Visit*> day_pages;
    for (std::size_t first = 0, next = 0; first < pages.size(); first = next) {
        const int day = day_of(local_time(pages[first].last_visit));
        day_pages.clear();
        for (next = first; next < pages.size() && day_of(local_time(pages[next].last_visit)) == day; ++next)
            if (!rows_by_address_.count(pages[next].address))
                day_pages.push_back(&pages[next]);
        if (day_pages.empty())
            continue;
        // The store finds a row's place, for telling of it, from its day's
        // first row: a new day's pages go in from the last, each the first,
        // so that a day of thousands of pages does not take long.
        if (day_row_ && day == day_) {
            for (const History::Visit* page : day_pages)
                add_page(day_row_, *page, -1);
            continue;
        }
        day_row_ = add_day(pages_->append(), day_pages.front()->last_visit, now);
        day_ = day;
        new_days.push_back(day_row_);
        for (auto page = day_pages.rbegin(); page != day_pages.rend(); ++page)
            add_page(day_row_, **page, 0);
    }
    if (!pages.empty())
        last_ = pages.back();
    if (List.get_model())
        for (const auto& day : new_days)
            List.expand_row(pages_->get_path(day), false);
}

Gtk::TreeModel::iterator HistoryWindow::add_day(const Gtk::TreeModel::iterator& row, std::int64_t visit,
                                                std::int64_t now)
{
    (*row)[columns.title] = DayHeading(visit, now);
    (*row)[columns.weight] = Pango::WEIGHT_BOLD;
    (*row)[columns.visit] = visit;
    return row;
}

// A page's row at the position under the day's row (-1: at its end), with
// its values at once: the store tells of each change.
Gtk::TreeModel::iterator HistoryWindow::add_page(const Gtk::TreeModel::iterator& day, const History::Visit& page,
                                                 int position)
{
    const std::string shown = shownaddress::shown(page.address);
    GtkTreeIter row;
    gtk_tree_store_insert_with_values(pages_->gobj(), &row, const_cast<GtkTreeIter*>(day.gobj()), position,
                                      columns.title.index(), title_of(page, shown).c_str(),
                                      columns.shown.index(), shown.c_str(), columns.address.index(),
                                      page.address.c_str(), columns.weight.index(),
                                      static_cast<int>(Pango::WEIGHT_NORMAL), columns.visit.index(),
                                      static_cast<gint64>(page.last_visit), -1);
    return rows_by_address_.emplace(page.address, Gtk::TreeModel::iterator(GTK_TREE_MODEL(pages_->gobj()), &row))
        .first->second;
}

// The day of a day's row or of a page's last visit.
int HistoryWindow::day_of_row(const Gtk::TreeModel::iterator& row) const
{
    return day_of(local_time(static_cast<gint64>((*row)[columns.visit])));
}

// With many rows listed, listing them all again would hold the window: the
// newest pages are set against the rows instead. A page visited since goes
// from its row to its place among them, a title that came later goes into
// its row; the rest stays as it is.
void HistoryWindow::update_top(const std::vector<History::Visit>& pages)
{
    const std::int64_t now = g_get_real_time() / G_USEC_PER_SEC;
    // The row of the page before, in the history's order.
    Gtk::TreeModel::iterator before;
    for (const History::Visit& page : pages) {
        auto row = row_of(page.address);
        if (row && static_cast<gint64>((*row)[columns.visit]) == page.last_visit) {
            const std::string title = title_of(page, shownaddress::shown(page.address));
            if (Glib::ustring((*row)[columns.title]) != title)
                (*row)[columns.title] = title;
            before = row;
            continue;
        }
        if (row)
            remove_row(row);
        before = place_after(before, page, now);
    }
}

// The page's row right after the row before (at the very top when none),
// under that row's day, the next day's row or a day's row of its own.
Gtk::TreeModel::iterator HistoryWindow::place_after(const Gtk::TreeModel::iterator& before,
                                                    const History::Visit& page, std::int64_t now)
{
    const int day = day_of(local_time(page.last_visit));
    Gtk::TreeModel::iterator day_row = before ? before->parent() : Gtk::TreeModel::iterator();
    int position = 0;
    if (day_row && day_of_row(day_row) == day) {
        position = pages_->get_path(before).back() + 1;
    } else {
        Gtk::TreeModel::iterator next = day_row ? std::next(day_row) : pages_->children().begin();
        if (next && day_of_row(next) == day) {
            day_row = next;
        } else {
            const bool last = day_row && day_row == day_row_;
            day_row = add_day(day_row ? pages_->insert_after(day_row) : pages_->prepend(), page.last_visit, now);
            if (last || !day_row_) {
                day_row_ = day_row;
                day_ = day;
            }
            List.expand_row(pages_->get_path(day_row), false);
        }
    }
    return add_page(day_row, page, position);
}

Gtk::TreeModel::iterator HistoryWindow::remove_row(const Gtk::TreeModel::iterator& row)
{
    rows_by_address_.erase(Glib::ustring((*row)[columns.address]).raw());
    auto day = row->parent();
    auto next = pages_->erase(row);
    if (!day->children().empty())
        return next;
    const bool last_day = day == day_row_;
    next = pages_->erase(day);
    if (last_day) {
        // More pages go under the day that is now the last.
        const auto days = pages_->children();
        day_row_ = days.empty() ? Gtk::TreeModel::iterator() : days[days.size() - 1];
        day_ = day_row_ ? day_of_row(day_row_) : 0;
    }
    return next ? next->children().begin() : next;
}

int HistoryWindow::pages_to_view_end()
{
    Gtk::TreeModel::Path start, end;
    if (!List.get_visible_range(start, end))
        return 0;
    int pages = end.size() > 1 ? end[1] + 1 : 0;
    for (int day = 0; day < end[0]; ++day)
        pages += pages_->children()[day]->children().size();
    return pages;
}

Gtk::TreeModel::iterator HistoryWindow::row_of(const std::string& address)
{
    const auto found = rows_by_address_.find(address);
    return found == rows_by_address_.end() ? Gtk::TreeModel::iterator() : found->second;
}

// The address of the page at the path; for a day's row, of its first page.
std::string HistoryWindow::address_at(const Gtk::TreeModel::Path& path)
{
    auto row = pages_->get_iter(path);
    if (row && !row->children().empty() && Glib::ustring((*row)[columns.address]).empty())
        row = row->children().begin();
    return row ? Glib::ustring((*row)[columns.address]) : Glib::ustring();
}

void HistoryWindow::select(const Gtk::TreeModel::iterator& row)
{
    List.set_cursor(pages_->get_path(row));
}

// ---- Handlers ----

void HistoryWindow::SearchChange()
{
    ask(Ask::search);
}

// Escape in the search box empties it, and in an empty box closes the window.
void HistoryWindow::SearchStop()
{
    if (Search.get_text().empty())
        Close();
    else
        Search.set_text("");
}

// A page opens; a day's row opens or closes its pages.
void HistoryWindow::ListRowActivated(const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn*)
{
    auto row = pages_->get_iter(path);
    if (!row)
        return;
    const std::string address = Glib::ustring((*row)[columns.address]);
    if (!address.empty())
        open_(address);
    else if (List.row_expanded(path))
        List.collapse_row(path);
    else
        List.expand_row(path, false);
}

bool HistoryWindow::ListKeyDown(GdkEventKey* event)
{
    const bool plain = (event->state & gtk_accelerator_get_default_mod_mask()) == 0;
    if (!plain || (event->keyval != GDK_KEY_Delete && event->keyval != GDK_KEY_KP_Delete))
        return false;
    SmazatClick();
    return true;
}

void HistoryWindow::ListSelectionChange()
{
    auto row = List.get_selection()->get_selected();
    Smazat.set_sensitive(row && !Glib::ustring((*row)[columns.address]).empty());
}

// Near the end of the rows listed, the next ones are asked for.
void HistoryWindow::ScrollChange()
{
    auto adjustment = Scroll.get_vadjustment();
    if (adjustment->get_value() + 2 * adjustment->get_page_size() >= adjustment->get_upper())
        ask(Ask::more);
}

// The selected page is forgotten and its row goes at once; the row after it
// (or before it, at the end) is selected, for the next Delete.
void HistoryWindow::SmazatClick()
{
    auto row = List.get_selection()->get_selected();
    if (!row)
        return;
    const std::string address = Glib::ustring((*row)[columns.address]);
    if (address.empty())
        return;
    auto next = remove_row(row);
    if (!next && !pages_->children().empty()) {
        auto last_day = pages_->children()[pages_->children().size() - 1];
        next = last_day->children()[last_day->children().size() - 1];
    }
    if (next)
        select(next);
    ListSelectionChange();
    history_.forget(address);
}

// The history changed: the list is asked for again a moment later, once
// for all the changes that come together.
void HistoryWindow::HistoryChange()
{
    if (!get_visible() || refresh_.connected())
        return;
    refresh_ = Glib::signal_timeout().connect(
        [this] {
            ask(pages_to_view_end() > rows_per_part ? Ask::top : Ask::refresh);
            return false;
        },
        refresh_delay_ms);
}
