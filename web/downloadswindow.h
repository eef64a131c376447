#pragma once
// "Stažené soubory": the list of downloads, this run's and earlier ones,
// newest first: each file's name, folder, size, when it started and how it
// ended; a running one with its progress and Zrušit, one that is over with
// Otevřít, Otevřít složku (through the desktop's applications, never run by
// the program itself) and Odebrat ze seznamu, which leaves the file alone.
#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/downloadlist.h"
#include "platform/form.h"

// One download on the list.
class DownloadRow : public Gtk::ListBoxRow {
public:
    explicit DownloadRow(std::int64_t id);
    void Show(const DownloadList::Entry& entry);

    const std::int64_t id;
    Gtk::Box Box{Gtk::ORIENTATION_VERTICAL, 2};
    Gtk::Label Name;
    Gtk::Box Facts{Gtk::ORIENTATION_HORIZONTAL, 12};
    Gtk::Label Where, Size, When, End;
    Gtk::ProgressBar Progress;
    Gtk::Box Commands{Gtk::ORIENTATION_HORIZONTAL, 6};
    Gtk::Button Cancel{"Zrušit"}, Open{"Otevřít"}, OpenFolder{"Otevřít složku"}, Remove{"Odebrat ze seznamu"};
};

class DownloadsWindow : public Form {
public:
    // Opens an address (a file's, a folder's) with the desktop's application
    // for it; false when none took it.
    using Opener = std::function<bool(const std::string& uri)>;

    DownloadsWindow(DownloadList& list, Opener opener);
    ~DownloadsWindow() override;

    Gtk::Box Layout{Gtk::ORIENTATION_VERTICAL, 6};
    // What the last command could not do, or what became of the list's file.
    Gtk::Label Notice;
    Gtk::ScrolledWindow Scroll;
    Gtk::ListBox List;
    Gtk::Label Empty{"Seznam stažených souborů je prázdný."};
    Gtk::ButtonBox Buttons;
    Gtk::Button Clear{"_Vymazat seznam", true}, Zavrit{"_Zavřít", true};

    // How files and folders are opened; tests put their own in its place.
    Opener opener;

    void CancelClick(std::int64_t id);
    void OpenClick(std::int64_t id);
    void OpenFolderClick(std::int64_t id);
    void RemoveClick(std::int64_t id);
    void ClearClick();
    void ShowNotice(const std::string& text);

    // The row of a download on the list, null when it is not there.
    DownloadRow* RowOf(std::int64_t id);

private:
    void fill();
    void keep_focus_near(int index);
    void entry_changed(std::int64_t id);
    void open_uri(const std::string& path, const std::string& refused);

    DownloadList& list_;
    std::map<std::int64_t, std::unique_ptr<DownloadRow>> rows_;
    sigc::connection changed_, entry_changed_;
};
