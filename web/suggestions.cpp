#include "web/suggestions.h"

#include <algorithm>

#include "engine/shownaddress.h"

AddressSuggestions::AddressSuggestions(Gtk::Entry& box, History& history, Favourites& favourites,
                                       std::function<void()> go)
    : box_(box), history_(history), favourites_(favourites), go_(std::move(go)),
      offers_(Gtk::ListStore::create(columns_)), completion_(Gtk::EntryCompletion::create())
{
    completion_->set_model(offers_);
    // Shown with its letters read; chosen, the box takes the address itself.
    completion_->set_text_column(columns_.shown);
    auto* title = Gtk::manage(new Gtk::CellRendererText);
    title->property_ellipsize() = Pango::ELLIPSIZE_END;
    completion_->pack_start(*title);
    completion_->add_attribute(title->property_text(), columns_.title);
    // The favourites and the history have chosen the pages already; GTK's
    // own matching (by the start of the address) would drop those found by
    // their titles.
    completion_->set_match_func(
        [this](const Glib::ustring&, const Gtk::TreeModel::const_iterator&) { return offering_; });
    completion_->set_inline_completion(false);
    completion_->set_inline_selection(false);
    completion_->signal_match_selected().connect(sigc::mem_fun(*this, &AddressSuggestions::chosen), false);
    box_.set_completion(completion_);
    key_connection_ = box_.signal_key_press_event().connect(sigc::mem_fun(*this, &AddressSuggestions::key_taken),
                                                            false);
    changed_connection_ = box_.signal_changed().connect(sigc::mem_fun(*this, &AddressSuggestions::changed));
}

AddressSuggestions::~AddressSuggestions()
{
    key_connection_.disconnect();
    changed_connection_.disconnect();
    gtk_entry_set_completion(box_.gobj(), nullptr);
}

bool AddressSuggestions::key_taken(GdkEventKey* event)
{
    key_time_ = event->time;
    key_value_ = event->keyval;
    return false;
}

// The completion takes the Enter that chooses an offer; the box never sees it.
bool AddressSuggestions::chosen(const Gtk::TreeModel::iterator& offer)
{
    GdkEvent* event = gtk_get_current_event();
    const bool enter = event && event->type == GDK_KEY_PRESS &&
                       (event->key.keyval == GDK_KEY_Return || event->key.keyval == GDK_KEY_KP_Enter ||
                        event->key.keyval == GDK_KEY_ISO_Enter);
    if (event)
        gdk_event_free(event);
    box_.set_text((*offer)[columns_.address]);
    box_.set_position(-1);
    if (enter)
        go_();
    return true;
}

void AddressSuggestions::changed()
{
    if (refreshing_)
        return;
    GdkEvent* event = gtk_get_current_event();
    offering_ = event && event->type == GDK_KEY_PRESS && event->key.time == key_time_ &&
                event->key.keyval == key_value_;
    if (event)
        gdk_event_free(event);
    if (!offering_)
        return;
    const Glib::ustring typed = box_.get_text();
    std::weak_ptr<bool> alive = alive_;
    favourites_.open();
    history_.suggest(typed, most_offered, [this, alive, typed](const std::vector<History::Page>& pages) {
        if (alive.lock() && offering_ && box_.get_text() == typed)
            offer(typed, pages);
    });
}

// The answer comes a moment after the key: the completion list, which GTK
// fills and shows a moment after each change of the box's text, is told of
// it as of a change.
void AddressSuggestions::offer(const Glib::ustring& typed, const std::vector<History::Page>& visited)
{
    std::vector<History::Page> pages;
    for (const Favourites::Favourite& favourite : favourites_.matching(typed, most_offered))
        pages.push_back({favourite.address, favourite.title});
    auto offered = [&pages](const History::Page& page) {
        return std::any_of(pages.begin(), pages.end(),
                           [&](const History::Page& p) { return p.address == page.address; });
    };
    for (const History::Page& page : visited)
        if (pages.size() < static_cast<std::size_t>(most_offered) && !offered(page))
            pages.push_back(page);
    offers_->clear();
    for (const History::Page& page : pages) {
        Gtk::TreeRow row = *offers_->append();
        row[columns_.address] = page.address;
        row[columns_.shown] = shownaddress::shown(page.address);
        row[columns_.title] = page.title;
    }
    refreshing_ = true;
    g_signal_emit_by_name(box_.gobj(), "changed");
    refreshing_ = false;
}
