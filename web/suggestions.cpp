#include "web/suggestions.h"

AddressSuggestions::AddressSuggestions(Gtk::Entry& box, History& history)
    : box_(box), history_(history), offers_(Gtk::ListStore::create(columns_)),
      completion_(Gtk::EntryCompletion::create())
{
    completion_->set_model(offers_);
    completion_->set_text_column(columns_.address);
    auto* title = Gtk::manage(new Gtk::CellRendererText);
    title->property_ellipsize() = Pango::ELLIPSIZE_END;
    completion_->pack_start(*title);
    completion_->add_attribute(title->property_text(), columns_.title);
    // The history has chosen the pages already; GTK's own matching (by the
    // start of the address) would drop those found by their titles.
    completion_->set_match_func(
        [this](const Glib::ustring&, const Gtk::TreeModel::const_iterator&) { return offering_; });
    completion_->set_inline_completion(false);
    completion_->set_inline_selection(false);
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
    history_.suggest(typed, most_offered, [this, alive, typed](const std::vector<History::Page>& pages) {
        if (alive.lock() && offering_ && box_.get_text() == typed)
            offer(pages);
    });
}

// The answer comes a moment after the key: the completion list, which GTK
// fills and shows a moment after each change of the box's text, is told of
// it as of a change.
void AddressSuggestions::offer(const std::vector<History::Page>& pages)
{
    offers_->clear();
    for (const History::Page& page : pages) {
        Gtk::TreeRow row = *offers_->append();
        row[columns_.address] = page.address;
        row[columns_.title] = page.title;
    }
    refreshing_ = true;
    g_signal_emit_by_name(box_.gobj(), "changed");
    refreshing_ = false;
}
