#include "web/favouritesdialog.h"

#include "engine/pagetext.h"
#include "engine/shownaddress.h"
#include "platform/controls/style.h"

std::string favourite_name(const Favourites::Favourite& favourite, std::size_t most)
{
    return pagetext::shown_text(favourite.title.empty() ? shownaddress::shown(favourite.address) : favourite.title,
                                most);
}

FavouritesDialog::FavouritesDialog(Gtk::Window& parent, Favourites& favourites)
    : Gtk::Dialog("Oblíbené", parent, true), favourites_(favourites), rows_(Gtk::ListStore::create(columns_))
{
    // In the font of the program's other windows.
    set_font(*this, 11);
    set_default_size(520, 360);
    set_border_width(6);
    List.set_model(rows_);
    auto add_column = [this](const char* heading, Gtk::TreeModelColumn<Glib::ustring>& column) {
        auto* text = Gtk::manage(new Gtk::CellRendererText);
        text->property_ellipsize() = Pango::ELLIPSIZE_END;
        auto* shown = Gtk::manage(new Gtk::TreeViewColumn(heading, *text));
        shown->add_attribute(text->property_text(), column);
        shown->set_expand(true);
        shown->set_resizable(true);
        List.append_column(*shown);
    };
    add_column("Název", columns_.title);
    add_column("Adresa", columns_.address);
    List.get_accessible()->set_name("Oblíbené stránky");
    Scroll.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    Scroll.set_shadow_type(Gtk::SHADOW_IN);
    Scroll.add(List);

    TitleLabel.set_mnemonic_widget(TitleBox);
    TitleBox.get_accessible()->set_name("Název");
    auto* title_row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
    title_row->pack_start(TitleLabel, Gtk::PACK_SHRINK);
    title_row->pack_start(TitleBox, Gtk::PACK_EXPAND_WIDGET);

    auto* buttons = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
    for (Gtk::Button* button : {&Up, &Down, &Delete})
        buttons->pack_start(*button, Gtk::PACK_SHRINK);
    auto* list_row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
    list_row->pack_start(Scroll, Gtk::PACK_EXPAND_WIDGET);
    list_row->pack_start(*buttons, Gtk::PACK_SHRINK);

    Gtk::Box* area = get_content_area();
    area->set_spacing(6);
    area->pack_start(*list_row, Gtk::PACK_EXPAND_WIDGET);
    area->pack_start(*title_row, Gtk::PACK_SHRINK);
    CloseButton = add_button("_Zavřít", Gtk::RESPONSE_CLOSE);
    area->show_all();

    Up.signal_clicked().connect(sigc::mem_fun(*this, &FavouritesDialog::UpClick));
    Down.signal_clicked().connect(sigc::mem_fun(*this, &FavouritesDialog::DownClick));
    Delete.signal_clicked().connect(sigc::mem_fun(*this, &FavouritesDialog::DeleteClick));
    TitleBox.signal_activate().connect(sigc::mem_fun(*this, &FavouritesDialog::TitleBoxActivate));
    TitleBox.signal_focus_out_event().connect([this](GdkEventFocus*) {
        TitleBoxActivate();
        return false;
    });
    List.get_selection()->signal_changed().connect(sigc::mem_fun(*this, &FavouritesDialog::chosen_changed));
    signal_response().connect([this](int) { hide(); });
    changed_ = favourites_.signal_changed().connect(sigc::mem_fun(*this, &FavouritesDialog::show_list));
    show_list();
}

FavouritesDialog::~FavouritesDialog()
{
    changed_.disconnect();
}

void FavouritesDialog::Open()
{
    show_list();
    // Shown first: a window present() shows itself gets the keyboard from
    // the window manager alone, and there may be none.
    show();
    present();
    List.grab_focus();
}

// Closed by the window's close button or Esc: hidden, to be shown again.
bool FavouritesDialog::on_delete_event(GdkEventAny*)
{
    hide();
    return true;
}

// A title being edited is kept when the dialog goes.
void FavouritesDialog::on_hide()
{
    TitleBoxActivate();
    Gtk::Dialog::on_hide();
}

std::optional<std::size_t> FavouritesDialog::chosen()
{
    const auto row = List.get_selection()->get_selected();
    if (!row)
        return std::nullopt;
    return static_cast<std::size_t>(rows_->get_path(row)[0]);
}

void FavouritesDialog::choose(std::size_t place)
{
    Gtk::TreeModel::Path path;
    path.push_back(static_cast<int>(place));
    List.get_selection()->select(path);
    List.set_cursor(path);
}

void FavouritesDialog::show_list()
{
    const std::optional<std::size_t> kept = chosen();
    filling_ = true;
    rows_->clear();
    for (const Favourites::Favourite& favourite : favourites_.list()) {
        Gtk::TreeRow row = *rows_->append();
        row[columns_.title] = pagetext::shown_text(favourite.title);
        row[columns_.address] = pagetext::shown_text(shownaddress::shown(favourite.address));
    }
    // One is always chosen while there are any.
    const std::size_t count = favourites_.list().size();
    if (count > 0)
        choose(std::min(kept.value_or(0), count - 1));
    filling_ = false;
    chosen_changed();
}

// The controls follow the favourite chosen; the title box shows its title
// only when another is chosen, so that the user's typing stays.
void FavouritesDialog::chosen_changed()
{
    if (filling_)
        return;
    // Until the list is read, only what was added meanwhile is there: it is
    // shown, not yet changed.
    const std::optional<std::size_t> place = favourites_.known() ? chosen() : std::nullopt;
    const std::size_t count = favourites_.list().size();
    Up.set_sensitive(place && *place > 0);
    Down.set_sensitive(place && *place + 1 < count);
    Delete.set_sensitive(place.has_value());
    TitleBox.set_sensitive(place.has_value());
    // Another chosen (by a click, which may come before the box loses the
    // keyboard): what was typed for the one before is its title.
    const std::string address = place ? favourites_.list()[*place].address : "";
    if (!place || address != titled_) {
        TitleBoxActivate();
        titled_ = address;
        TitleBox.set_text(place ? favourites_.list()[*place].title : "");
    }
}

// The title box's text is the title of the favourite it shows, wherever
// that is in the list now.
void FavouritesDialog::TitleBoxActivate()
{
    const std::vector<Favourites::Favourite>& list = favourites_.list();
    for (std::size_t place = 0; place < list.size(); ++place)
        if (list[place].address == titled_) {
            favourites_.rename(place, TitleBox.get_text());
            return;
        }
}

void FavouritesDialog::move(int by)
{
    const std::optional<std::size_t> place = chosen();
    if (!place)
        return;
    favourites_.move(*place, by);
    choose(*place + static_cast<std::size_t>(by));
}

void FavouritesDialog::UpClick()
{
    move(-1);
}

void FavouritesDialog::DownClick()
{
    move(1);
}

void FavouritesDialog::DeleteClick()
{
    if (const std::optional<std::size_t> place = chosen())
        favourites_.remove(*place);
}
