#include "web/suggestions.h"

#include "engine/shownaddress.h"

AddressSuggestions::AddressSuggestions(Gtk::Entry& box, History& history, std::function<void()> go)
    : box_(box), history_(history), go_(std::move(go)), offers_(Gtk::ListStore::create(columns_)),
      completion_(Gtk::EntryCompletion::create())
{
    completion_->set_model(offers_);
    // Shown with its letters read; chosen, the box takes the address itself.
    completion_->set_text_column(columns_.shown);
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
    GdkEvent* event = gtk_get_current_event();
    offering_ = event && event->type == GDK_KEY_PRESS && event->key.time == key_time_ &&
                event->key.keyval == key_value_;
    if (event)
        gdk_event_free(event);
    if (!offering_)
        return;
    offers_->clear();
    for (const History::Page& page : history_.suggest(box_.get_text(), most_offered)) {
        Gtk::TreeRow row = *offers_->append();
        row[columns_.address] = page.address;
        row[columns_.shown] = shownaddress::shown(page.address);
        row[columns_.title] = page.title;
    }
}
