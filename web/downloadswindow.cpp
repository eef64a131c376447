/*
 * Shows the downloads list in a window: DownloadsWindow keeps one DownloadRow per entry id in
 * rows_, rebuilds their order on the list's changed signal and refreshes a single row on
 * entry_changed. Each row's buttons are bound to the entry's id, not to the row, and act through
 * the list or the opener. Outcomes the user must know, such as a missing file, go to the Notice
 * label instead of an error.
 */
#include "web/downloadswindow.h"

#include <glib.h>

#include <set>
#include <utility>

#include "platform/controls/style.h"

namespace {

using download::End;

std::string when_text(std::int64_t seconds)
{
    // Seconds since the epoch in local time; a value GLib cannot represent gives an empty text.
    GDateTime* time = g_date_time_new_from_unix_local(seconds);
    if (!time)
        return {};
    // Day and month without leading zeros, four-digit year, 24-hour time.
    gchar* text = g_date_time_format(time, "%-d. %-m. %Y %H:%M");
    std::string shown = text ? text : "";
    g_free(text);
    g_date_time_unref(time);
    return shown;
}

std::string file_uri(const std::string& path)
{
    // g_filename_to_uri fails on a relative path, and then the URI is empty.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string text = uri ? uri : "";
    g_free(uri);
    return text;
}

void name_for_readers(Gtk::Widget& widget, const std::string& name)
{
    widget.get_accessible()->set_name(name);
}

}  // namespace

DownloadRow::DownloadRow(std::int64_t id) : id(id)
{
    // The row takes no clicks or selection of its own, so only its buttons act.
    set_activatable(false);
    set_selectable(false);
    set_font(Name, 12, true);
    for (Gtk::Label* label : {&Name, &Where, &Size, &When, &End}) {
        label->set_xalign(0);
        // Ellipsis in the middle keeps both the start of a long name and its extension.
        label->set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
    }
    Where.set_hexpand(true);
    Facts.pack_start(Where, Gtk::PACK_EXPAND_WIDGET);
    Facts.pack_start(Size, Gtk::PACK_SHRINK);
    Facts.pack_start(When, Gtk::PACK_SHRINK);
    Facts.pack_start(End, Gtk::PACK_SHRINK);
    Progress.set_show_text(true);
    Progress.set_no_show_all(true);
    for (Gtk::Button* button : {&Cancel, &Open, &OpenFolder, &Remove}) {
        // With no_show_all the show_all below leaves these hidden; Show decides which appear.
        button->set_no_show_all(true);
        Commands.pack_start(*button, Gtk::PACK_SHRINK);
    }
    Box.set_border_width(6);
    Box.pack_start(Name, Gtk::PACK_SHRINK);
    Box.pack_start(Facts, Gtk::PACK_SHRINK);
    Box.pack_start(Progress, Gtk::PACK_SHRINK);
    Box.pack_start(Commands, Gtk::PACK_SHRINK);
    add(Box);
    show_all();
}

void DownloadRow::Show(const DownloadList::Entry& entry)
{
    const bool running = entry.end == End::running;
    Name.set_text(entry.name);
    Name.set_tooltip_text(entry.name);
    Where.set_text(entry.folder);
    Where.set_tooltip_text(entry.address.empty() ? entry.folder : entry.folder + "\nz " + entry.address);
    Size.set_text(download::list_size_text(entry.received, entry.total, entry.end));
    When.set_text(when_text(entry.started));
    End.set_text(download::end_text(entry.end, entry.reason));
    End.set_tooltip_text(End.get_text());
    if (running) {
        if (entry.total > 0) {
            // The fraction is clamped at 1 when more arrives than announced; 512 of 2048 bytes
            // gives 0.25 and the text "25 %".
            const double done = entry.received >= entry.total ? 1.0 : double(entry.received) / double(entry.total);
            Progress.set_fraction(done);
            Progress.set_text(std::to_string(static_cast<int>(done * 100)) + " %");
        } else {
            // With the total unknown the bar pulses one step on each Show and shows the size text
            // instead of a percentage.
            Progress.pulse();
            Progress.set_text(Size.get_text());
        }
    }
    Progress.set_visible(running);
    Cancel.set_visible(running);
    // Open only for a finished download; Cancel and the bar only while it runs; OpenFolder and
    // Remove for any ended one.
    Open.set_visible(entry.end == End::done);
    OpenFolder.set_visible(!running);
    Remove.set_visible(!running);
    // A screen reader hears which file each row and command is about.
    name_for_readers(*this, entry.name + ", " + End.get_text());
    name_for_readers(Progress, "Průběh stahování " + entry.name);
    for (Gtk::Button* button : {&Cancel, &Open, &OpenFolder, &Remove})
        button->get_accessible()->set_description(entry.name);
}

DownloadsWindow::DownloadsWindow(DownloadList& list, Opener opener)
    : Form({.caption = "Stažené soubory", .client_width = 560, .client_height = 420, .escape_closes = true}),
      opener(std::move(opener)), list_(list)
{
    Notice.set_xalign(0);
    Notice.set_line_wrap(true);
    Notice.set_no_show_all(true);
    // Read out as it appears, as a screen reader reads a notification.
    Notice.get_accessible()->set_role(Atk::ROLE_NOTIFICATION);
    Empty.set_no_show_all(true);
    List.set_selection_mode(Gtk::SELECTION_NONE);
    name_for_readers(List, "Stažené soubory");
    Scroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    Scroll.add(List);
    Buttons.set_layout(Gtk::BUTTONBOX_END);
    Buttons.set_spacing(6);
    Buttons.pack_start(Clear, Gtk::PACK_SHRINK);
    Buttons.pack_start(Zavrit, Gtk::PACK_SHRINK);
    Layout.set_border_width(8);
    Layout.pack_start(Notice, Gtk::PACK_SHRINK);
    Layout.pack_start(Empty, Gtk::PACK_SHRINK);
    Layout.pack_start(Scroll, Gtk::PACK_EXPAND_WIDGET);
    Layout.pack_start(Buttons, Gtk::PACK_SHRINK);
    add(Layout);
    Layout.show_all();

    Clear.signal_clicked().connect(sigc::mem_fun(*this, &DownloadsWindow::ClearClick));
    Zavrit.signal_clicked().connect(sigc::mem_fun(*this, &DownloadsWindow::Close));
    // The connections are kept so the destructor can cut them; the list may outlive this window.
    changed_ = list_.signal_changed().connect(sigc::mem_fun(*this, &DownloadsWindow::fill));
    entry_changed_ = list_.signal_entry_changed().connect(sigc::mem_fun(*this, &DownloadsWindow::entry_changed));
    fill();
}

DownloadsWindow::~DownloadsWindow()
{
    changed_.disconnect();
    entry_changed_.disconnect();
}

// The rows follow the list's order. A row that stays keeps its place and its
// widgets (a click on it is not lost to the rows around it changing), and
// the keyboard stays in the list when the row that had it goes.
void DownloadsWindow::fill()
{
    // The focus is read before any row goes, to learn whether the row that had it is removed.
    Gtk::Widget* focus = get_focus();
    int focus_index = -1;
    std::set<std::int64_t> kept;
    for (const DownloadList::Entry& entry : list_.entries())
        kept.insert(entry.id);
    for (auto row = rows_.begin(); row != rows_.end();) {
        if (kept.count(row->first)) {
            ++row;
            continue;
        }
        // Only a row being removed that held the focus inside it sets focus_index, to its place
        // before removal.
        if (focus && focus->is_ancestor(*row->second))
            focus_index = row->second->get_index();
        List.remove(*row->second);
        row = rows_.erase(row);
    }
    int index = 0;
    for (const DownloadList::Entry& entry : list_.entries()) {
        // operator[] makes an empty slot for a new id, filled just below.
        auto& row = rows_[entry.id];
        if (!row) {
            row = std::make_unique<DownloadRow>(entry.id);
            // The id is copied into each handler, so a button acts on its entry even after the row
            // has moved.
            const std::int64_t id = entry.id;
            row->Cancel.signal_clicked().connect([this, id] { CancelClick(id); });
            row->Open.signal_clicked().connect([this, id] { OpenClick(id); });
            row->OpenFolder.signal_clicked().connect([this, id] { OpenFolderClick(id); });
            row->Remove.signal_clicked().connect([this, id] { RemoveClick(id); });
            List.insert(*row, index);
        } else if (row->get_index() != index) {
            List.remove(*row);
            List.insert(*row, index);
        }
        row->Show(entry);
        ++index;
    }
    Empty.set_visible(list_.entries().empty());
    // After a removal the focus goes to the row now at that place, else the one before it, else
    // Zavrit.
    if (focus_index >= 0)
        keep_focus_near(focus_index);
}

void DownloadsWindow::keep_focus_near(int index)
{
    Gtk::ListBoxRow* next = List.get_row_at_index(index);
    if (!next && index > 0)
        next = List.get_row_at_index(index - 1);
    if (next)
        next->child_focus(Gtk::DIR_TAB_FORWARD);
    else
        Zavrit.grab_focus();
}

void DownloadsWindow::entry_changed(std::int64_t id)
{
    const DownloadList::Entry* entry = list_.find(id);
    auto row = rows_.find(id);
    // An id with no entry, or without a row yet, is ignored; fill adds the row.
    if (entry && row != rows_.end())
        row->second->Show(*entry);
}

DownloadRow* DownloadsWindow::RowOf(std::int64_t id)
{
    auto row = rows_.find(id);
    return row == rows_.end() ? nullptr : row->second.get();
}

void DownloadsWindow::ShowNotice(const std::string& text)
{
    Notice.set_text(text);
    Notice.set_visible(!text.empty());
}

void DownloadsWindow::CancelClick(std::int64_t id)
{
    list_.cancel(id);
}

// A file that is gone is said so in the window, not as an error.
void DownloadsWindow::OpenClick(std::int64_t id)
{
    const DownloadList::Entry* entry = list_.find(id);
    if (!entry)
        return;
    const std::string path = entry->path();
    // Anything that is not a regular file counts as gone, a folder of the same name included.
    if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) {
        ShowNotice(download::missing_file_text(entry->name, entry->folder));
        return;
    }
    open_uri(path, download::not_opened_text(entry->name));
}

void DownloadsWindow::OpenFolderClick(std::int64_t id)
{
    const DownloadList::Entry* entry = list_.find(id);
    if (!entry)
        return;
    if (!g_file_test(entry->folder.c_str(), G_FILE_TEST_IS_DIR)) {
        ShowNotice(download::missing_folder_text(entry->folder));
        return;
    }
    open_uri(entry->folder, download::not_opened_text(entry->folder));
}

void DownloadsWindow::open_uri(const std::string& path, const std::string& refused)
{
    // The opener's result picks the notice: success clears it, failure shows the refused text.
    ShowNotice(opener(file_uri(path)) ? "" : refused);
}

void DownloadsWindow::RemoveClick(std::int64_t id)
{
    // A notice about the earlier state is cleared before the list changes.
    ShowNotice("");
    list_.remove(id);
}

void DownloadsWindow::ClearClick()
{
    ShowNotice("");
    list_.clear();
}
