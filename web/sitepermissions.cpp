/*
 * Builds a two-page dialog over the remembered site answers and the secret store's logins. The
 * pages fill ListStores that share one column record. The answers page is rebuilt by show_answers
 * whenever the SiteAnswers object reports a change or finishes reading. The logins page is
 * refilled from a background listing on each Present and after deletions. Each refill and
 * selection change ends in show_selection, which enables the buttons.
 */
#include "web/sitepermissions.h"

#include "engine/pagetext.h"
#include "engine/questions.h"
#include "engine/shownaddress.h"
#include "platform/controls/style.h"

namespace {

// A stored site goes through shownaddress, then pagetext, to become the text a cell shows; the raw
// value goes in the origin column beside it.
Glib::ustring shown_site(const std::string& site)
{
    return pagetext::shown_text(shownaddress::shown(site));
}

// A list of one or more columns of text, named for a screen reader, in a
// scrolled window.
using TextColumn = Gtk::TreeModelColumn<Glib::ustring>;
// Multiple selection lets Forget and the delete buttons act on several rows at once.
void make_list(Gtk::TreeView& list, Gtk::ScrolledWindow& scroll, const Glib::RefPtr<Gtk::ListStore>& model,
               const char* name, std::initializer_list<std::pair<const char*, const TextColumn*>> shown)
{
    list.set_model(model);
    for (const auto& [title, column] : shown) {
        list.append_column(title, *column);
        // append_column put the new column last, so its index is the count minus one.
        list.get_column(list.get_n_columns() - 1)->set_resizable(true);
    }
    list.get_selection()->set_mode(Gtk::SELECTION_MULTIPLE);
    list.get_accessible()->set_name(name);
    scroll.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    scroll.set_shadow_type(Gtk::SHADOW_IN);
    scroll.add(list);
}

}  // namespace

// The order of the adds fixes the model's column order. All three models use this record, each
// leaving the columns it does not use at their defaults.
SitePermissionsDialog::Columns::Columns()
{
    add(site);
    add(what);
    add(answer);
    add(origin);
    add(username);
    add(kind);
}

// The models are built from columns_ in the initializer list; this relies on columns_ being
// declared before them in the class, so it is constructed first. The dialog is not modal.
SitePermissionsDialog::SitePermissionsDialog(Gtk::Window& parent, SiteAnswers& answers,
                                             std::function<void()> logins_deleted)
    : Gtk::Dialog("Oprávnění webů", parent, false), kept_(answers), logins_deleted_(std::move(logins_deleted)),
      answers_model_(Gtk::ListStore::create(columns_)), logins_model_(Gtk::ListStore::create(columns_)),
      never_model_(Gtk::ListStore::create(columns_))
{
    // In the font of the program's other windows.
    set_font(*this, 11);
    set_default_size(560, 400);
    Pages.append_page(answers_page(), "Zapamatované _odpovědi", true);
    Pages.append_page(logins_page(), "Uložená _hesla", true);
    get_content_area()->pack_start(Pages, Gtk::PACK_EXPAND_WIDGET);
    add_button("Zavřít", Gtk::RESPONSE_CLOSE);
    // Any response only hides the dialog, so the same object, its lists and its connections stay
    // for the next Present.
    signal_response().connect([this](int) { hide(); });
    Forget.signal_clicked().connect(sigc::mem_fun(*this, &SitePermissionsDialog::ForgetClick));
    ForgetAll.signal_clicked().connect(sigc::mem_fun(*this, &SitePermissionsDialog::ForgetAllClick));
    DeleteLogin.signal_clicked().connect(sigc::mem_fun(*this, &SitePermissionsDialog::DeleteLoginClick));
    DeleteNever.signal_clicked().connect(sigc::mem_fun(*this, &SitePermissionsDialog::DeleteNeverClick));
    for (Gtk::TreeView* list : {&Answers, &Logins, &Never})
        list->get_selection()->signal_changed().connect(sigc::mem_fun(*this, &SitePermissionsDialog::show_selection));
    // The SiteAnswers object lives outside the dialog, so these connections are kept and cut in
    // the destructor, stopping later signals from reaching a destroyed dialog.
    changed_ = kept_.signal_changed().connect(sigc::mem_fun(*this, &SitePermissionsDialog::show_answers));
    known_ = kept_.signal_known().connect(sigc::mem_fun(*this, &SitePermissionsDialog::show_answers));
    // Only the content is shown here; the window itself appears on Present.
    get_content_area()->show_all();
    // The user asks for them: they are read now if not yet.
    kept_.open();
    // Fills the answers list with what is known now; if the answers are not known yet, the known_
    // connection refills it once they are.
    show_answers();
}

SitePermissionsDialog::~SitePermissionsDialog()
{
    changed_.disconnect();
    known_.disconnect();
}

Gtk::Widget& SitePermissionsDialog::answers_page()
{
    make_list(Answers, answers_scroll_, answers_model_, "Zapamatované odpovědi webům",
              {{"Web", &columns_.site}, {"Dotaz", &columns_.what}, {"Odpověď", &columns_.answer}});
    answers_buttons_.set_layout(Gtk::BUTTONBOX_START);
    answers_buttons_.set_spacing(6);
    answers_buttons_.pack_start(Forget);
    answers_buttons_.pack_start(ForgetAll);
    answers_box_.set_border_width(6);
    answers_box_.pack_start(answers_scroll_, Gtk::PACK_EXPAND_WIDGET);
    answers_box_.pack_start(answers_buttons_, Gtk::PACK_SHRINK);
    return answers_box_;
}

Gtk::Widget& SitePermissionsDialog::logins_page()
{
    make_list(Logins, logins_scroll_, logins_model_, "Uložená hesla",
              {{"Web", &columns_.site}, {"Uživatel", &columns_.what}});
    // The Never list shows only the site; its rows get no username, which stays an empty string
    // when remove_selected reads it.
    make_list(Never, never_scroll_, never_model_, "Weby, pro které se hesla neukládají", {{"Web", &columns_.site}});
    LoginsState.set_xalign(0);
    LoginsState.set_line_wrap(true);
    never_label_.set_text_with_mnemonic("Weby s volbou „Nikdy pro tento web“:");
    never_label_.set_mnemonic_widget(Never);
    never_label_.set_xalign(0);
    logins_buttons_.set_layout(Gtk::BUTTONBOX_START);
    logins_buttons_.pack_start(DeleteLogin);
    never_buttons_.set_layout(Gtk::BUTTONBOX_START);
    never_buttons_.pack_start(DeleteNever);
    logins_box_.set_border_width(6);
    logins_box_.pack_start(LoginsState, Gtk::PACK_SHRINK);
    logins_box_.pack_start(logins_scroll_, Gtk::PACK_EXPAND_WIDGET);
    logins_box_.pack_start(logins_buttons_, Gtk::PACK_SHRINK);
    logins_box_.pack_start(never_label_, Gtk::PACK_SHRINK);
    logins_box_.pack_start(never_scroll_, Gtk::PACK_EXPAND_WIDGET);
    logins_box_.pack_start(never_buttons_, Gtk::PACK_SHRINK);
    return logins_box_;
}

// The answers list follows the store's signals, but the logins are listed afresh on each showing.
void SitePermissionsDialog::Present()
{
    list_logins();
    present();
}

void SitePermissionsDialog::show_answers()
{
    answers_model_->clear();
    for (const SiteAnswers::Answer& kept : kept_.all()) {
        Gtk::TreeModel::Row row = *answers_model_->append();
        row[columns_.site] = shown_site(kept.origin);
        row[columns_.what] = questions::asked(kept.kind);
        row[columns_.answer] = questions::answered(kept.kind, kept.answer);
        row[columns_.origin] = kept.origin;
        row[columns_.kind] = static_cast<int>(kept.kind);
    }
    show_selection();
}

void SitePermissionsDialog::list_logins()
{
    // The loading text stays until show_logins, called back by the listing, replaces or hides it.
    LoginsState.set_text("Načítají se uložená hesla…");
    LoginsState.show();
    secrets_.list([this](const SecretStore::Listing& listing) { show_logins(listing); });
}

void SitePermissionsDialog::show_logins(const SecretStore::Listing& listing)
{
    logins_model_->clear();
    never_model_->clear();
    for (const SecretStore::Entry& login : listing.logins) {
        Gtk::TreeModel::Row row = *logins_model_->append();
        row[columns_.site] = shown_site(login.site);
        row[columns_.what] = pagetext::shown_text(login.username);
        row[columns_.origin] = login.site;
        row[columns_.username] = login.username;
    }
    for (const SecretStore::Entry& never : listing.never) {
        Gtk::TreeModel::Row row = *never_model_->append();
        row[columns_.site] = shown_site(never.site);
        row[columns_.origin] = never.site;
    }
    if (!listing.reachable)
        LoginsState.set_text(
            "V systému neběží úložiště hesel (Secret Service): uložená hesla nelze zobrazit ani smazat.");
    else if (listing.logins.empty() && listing.never.empty())
        LoginsState.set_text("Žádná uložená hesla.");
    // The label stays only when the store is unreachable or both lists are empty. A reachable
    // store with two logins and no never-marks hides it, clearing the loading text.
    LoginsState.set_visible(!listing.reachable || (listing.logins.empty() && listing.never.empty()));
    show_selection();
}

// Only what is selected can go; forgetting all needs something to forget.
void SitePermissionsDialog::show_selection()
{
    Forget.set_sensitive(Answers.get_selection()->count_selected_rows() > 0);
    ForgetAll.set_sensitive(!answers_model_->children().empty());
    DeleteLogin.set_sensitive(Logins.get_selection()->count_selected_rows() > 0);
    DeleteNever.set_sensitive(Never.get_selection()->count_selected_rows() > 0);
}

void SitePermissionsDialog::ForgetClick()
{
    std::vector<std::pair<SiteAnswers::Kind, std::string>> chosen;
    // Origin and kind are collected before any forget, since a forget can rebuild answers_model_
    // through show_answers and leave the selected paths pointing at other rows.
    for (const Gtk::TreeModel::Path& path : Answers.get_selection()->get_selected_rows()) {
        const Gtk::TreeModel::Row row = *answers_model_->get_iter(path);
        chosen.emplace_back(static_cast<SiteAnswers::Kind>(static_cast<int>(row[columns_.kind])),
                            static_cast<std::string>(row[columns_.origin]));
    }
    for (const auto& [kind, origin] : chosen)
        kept_.forget(kind, origin);
}

void SitePermissionsDialog::ForgetAllClick()
{
    kept_.forget_all();
}

void SitePermissionsDialog::DeleteLoginClick()
{
    remove_selected(Logins, false);
}

void SitePermissionsDialog::DeleteNeverClick()
{
    remove_selected(Never, true);
}

// Each selected item is deleted in the store; the list is read again once
// the last deletion is answered.
void SitePermissionsDialog::remove_selected(Gtk::TreeView& list, bool never)
{
    auto model = Glib::RefPtr<Gtk::ListStore>::cast_static(list.get_model());
    std::vector<SecretStore::Entry> chosen;
    for (const Gtk::TreeModel::Path& path : list.get_selection()->get_selected_rows()) {
        const Gtk::TreeModel::Row row = *model->get_iter(path);
        chosen.push_back(
            {static_cast<std::string>(row[columns_.origin]), static_cast<std::string>(row[columns_.username])});
    }
    // With nothing selected, no removal starts and the list is not read again.
    if (chosen.empty())
        return;
    // One shared counter serves every callback and outlives this call. With three entries it goes
    // 3, 2, 1, 0, and only the callback that reaches 0 goes on; the result flag is ignored, so a
    // failed removal counts too.
    auto left = std::make_shared<std::size_t>(chosen.size());
    for (const SecretStore::Entry& entry : chosen)
        secrets_.remove(entry, never, [this, left, never](bool) {
            if (--*left > 0)
                return;
            // Only deleted logins are reported to the owner; removing a never-mark does not call
            // it.
            if (!never)
                logins_deleted_();
            list_logins();
        });
}
