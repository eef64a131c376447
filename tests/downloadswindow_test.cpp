// "Stažené soubory" with recording views: the window made once, by its
// shortcut (Shift and all) or its menu item; the list read once the home
// page has loaded, earlier runs' downloads in it; a running download's
// progress and Zrušit; Otevřít and Otevřít složku handing the right address
// to the desktop, a missing file said so in the window; Odebrat ze seznamu
// leaving the file alone.
#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/windowset.h"
#include "tests/testfiles.h"
#include "tests/windowfixture.h"
#include "web/web.h"

namespace {

using download::End;

class DownloadsWindowTest : public WindowTest {
public:
    void SetUp() override
    {
        WindowTest::SetUp();
        show_main();
        folder = dir + "/Stažené";
        g_mkdir(folder.c_str(), 0700);
    }

    // A download the view started; Zrušit's calls are counted.
    std::shared_ptr<WebView::Download> start(RecordingView& view, const std::string& name, std::uint64_t total = 0)
    {
        auto download = std::make_shared<WebView::Download>();
        download->name = name;
        download->folder = folder;
        download->address = "http://127.0.0.1/" + name;
        download->total = total;
        download->cancel = [this] { ++cancels; };
        view.RaiseDownloadStarted(download);
        return download;
    }

    // A download that ended with its file in the folder.
    void saved(const std::string& name, const std::string& contents)
    {
        std::ofstream(folder + "/" + name, std::ios::binary) << contents;
        start(view1(), name)->ended.emit(End::done, "", name, contents.size());
    }

    DownloadsWindow& open_window()
    {
        press_key(Form1->WebBrowser1->widget(), GDK_KEY_Y, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
        EXPECT_TRUE(Form1->Downloads1);
        DownloadsWindow& window = *Form1->Downloads1;
        window.opener = [this](const std::string& uri) {
            opened.push_back(uri);
            return opens;
        };
        EXPECT_TRUE(pump_until([&] { return window.get_mapped(); }));
        return window;
    }

    static std::vector<DownloadRow*> rows(DownloadsWindow& window)
    {
        std::vector<DownloadRow*> found;
        for (Gtk::Widget* child : window.List.get_children())
            found.push_back(dynamic_cast<DownloadRow*>(child));
        return found;
    }

    static std::vector<std::string> names(DownloadsWindow& window)
    {
        std::vector<std::string> found;
        for (DownloadRow* row : rows(window))
            found.push_back(row->Name.get_text());
        return found;
    }

    static DownloadRow& row(DownloadsWindow& window, const std::string& name)
    {
        for (DownloadRow* row : rows(window))
            if (row->Name.get_text() == name)
                return *row;
        ADD_FAILURE() << "no row for " << name;
        return *rows(window).at(0);
    }

    bool list_file_exists() const { return g_file_test((dir + "/downloads.sqlite").c_str(), G_FILE_TEST_EXISTS); }

    std::string folder;
    int cancels = 0;
    std::vector<std::string> opened;
    bool opens = true;
};

// Ctrl+Y is not the shortcut; Ctrl+Shift+Y and the menu item open the one
// window, which leaves the main window usable; Zavřít and Esc close it.
TEST_F(DownloadsWindowTest, TheShortcutWantsShiftAndTheWindowIsMadeOnce)
{
    press_key(Form1->WebBrowser1->widget(), GDK_KEY_y, GDK_CONTROL_MASK);
    EXPECT_FALSE(Form1->Downloads1);
    DownloadsWindow& window = open_window();
    EXPECT_FALSE(window.get_modal());
    EXPECT_EQ(window.get_title(), "Stažené soubory");
    EXPECT_TRUE(window.Empty.get_visible());
    click(window.Zavrit);
    EXPECT_FALSE(window.get_visible());
    Form1->StazeneSoubory1.activate();
    EXPECT_EQ(Form1->Downloads1.get(), &window);
    EXPECT_TRUE(window.get_visible());
    press_key(window.Zavrit, GDK_KEY_Escape);
    EXPECT_TRUE(pump_until([&] { return !window.get_visible(); }));
}

// The earlier runs' downloads come after this run's.
TEST_F(DownloadsWindowTest, EarlierDownloadsAreReadOnceTheHomePageHasLoaded)
{
    saved("drive.txt", "dříve");
    restart();
    show_main();
    start(view2(), "ted.bin");
    view1().RaiseProgressChange(-1, 100);
    DownloadsWindow& window = open_window();
    EXPECT_TRUE(pump_until([&] { return names(window).size() == 2; }));
    EXPECT_EQ(names(window), (std::vector<std::string>{"ted.bin", "drive.txt"}));
    EXPECT_EQ(row(window, "drive.txt").End.get_text(), "Dokončeno");
    EXPECT_EQ(row(window, "drive.txt").Size.get_text(), "7 B");
    EXPECT_EQ(row(window, "drive.txt").Where.get_text(), folder);
}

// The file is left alone until the home page has loaded, and the window
// is not made before it is asked for.
TEST_F(DownloadsWindowTest, TheListFileWaitsForTheHomePage)
{
    view1().RaiseProgressChange(50, 100);
    pump();
    EXPECT_FALSE(list_file_exists());
    view1().RaiseProgressChange(-1, 100);
    EXPECT_TRUE(pump_until([this] { return list_file_exists(); }));
    EXPECT_FALSE(Form1->Downloads1);
}

// A damaged file is told in the active tab's bottom panel once it is
// read, and a download still goes on the list.
TEST_F(DownloadsWindowTest, ADamagedListFileIsToldInTheBottomPanel)
{
    write_file(dir + "/downloads.sqlite", binary_junk());
    restart();
    show_main();
    view1().RaiseProgressChange(-1, 100);
    const std::string told = "Soubor se seznamem stažených souborů byl poškozený nebo nešel zapisovat, a proto byl "
                             "odložen jako „downloads.sqlite.poškozený-1“. Seznam se ukládá do nového souboru.";
    EXPECT_TRUE(pump_until([&] { return Form1->Tab1.StatusText.get_text() == told; }));
    saved("po.txt", "x");
    EXPECT_EQ(names(open_window()), std::vector<std::string>{"po.txt"});
}

// A running download shows how far it is; Zrušit stops it, and once it has
// ended it offers what an ended one offers.
TEST_F(DownloadsWindowTest, ARunningDownloadShowsItsProgressAndZrusitStopsIt)
{
    DownloadsWindow& window = open_window();
    auto download = start(view1(), "velky.iso", 200);
    DownloadRow& running = row(window, "velky.iso");
    EXPECT_TRUE(running.Progress.get_visible());
    EXPECT_TRUE(running.Cancel.get_visible());
    EXPECT_FALSE(running.Open.get_visible());
    EXPECT_FALSE(running.Remove.get_visible());
    download->received.emit(50, 200);
    EXPECT_DOUBLE_EQ(running.Progress.get_fraction(), 0.25);
    EXPECT_EQ(running.Size.get_text(), "50 B z 200 B");
    click(running.Cancel);
    EXPECT_EQ(cancels, 1);
    download->ended.emit(End::cancelled, "", "", 60);
    EXPECT_EQ(running.End.get_text(), "Zrušeno");
    EXPECT_FALSE(running.Progress.get_visible());
    EXPECT_FALSE(running.Cancel.get_visible());
    EXPECT_FALSE(running.Open.get_visible());
    EXPECT_TRUE(running.Remove.get_visible());
    // One of the other tab's comes first, failed with the bottom panel's reason.
    auto other = start(view2(), "druhy.bin");
    other->ended.emit(End::failed, download::failure_reason(download::Failure::server), "", 0);
    EXPECT_EQ(names(window), (std::vector<std::string>{"druhy.bin", "velky.iso"}));
    EXPECT_EQ(row(window, "druhy.bin").End.get_text(), "Selhalo: server soubor nevydal");
}

// Otevřít gives the desktop the file the download took (its final name),
// Otevřít složku its folder; a file that is gone, or that no application
// takes, is said so in the window, without an error box.
TEST_F(DownloadsWindowTest, OtevritHandsTheFileToTheDesktopAndAMissingFileIsSaidSo)
{
    std::ofstream(folder + "/zprava (2).pdf") << "%PDF";
    auto download = start(view1(), "zprava.pdf");
    download->ended.emit(End::done, "", "zprava (2).pdf", 4);
    DownloadsWindow& window = open_window();
    DownloadRow& done = row(window, "zprava (2).pdf");
    click(done.Open);
    click(done.OpenFolder);
    EXPECT_EQ(opened, (std::vector<std::string>{Glib::filename_to_uri(folder + "/zprava (2).pdf"),
                                                Glib::filename_to_uri(folder)}));
    EXPECT_FALSE(window.Notice.get_visible());

    opens = false;
    click(done.Open);
    EXPECT_TRUE(window.Notice.get_visible());
    EXPECT_EQ(window.Notice.get_text(), download::not_opened_text("zprava (2).pdf"));

    opens = true;
    opened.clear();
    g_unlink((folder + "/zprava (2).pdf").c_str());
    click(done.Open);
    EXPECT_EQ(opened, std::vector<std::string>{});
    EXPECT_EQ(window.Notice.get_text(), "Soubor „zprava (2).pdf“ už ve složce " + folder + " není, nelze ho proto otevřít.");
    EXPECT_EQ(reports, std::vector<std::string>{});
}

// Tab reaches every command of every row and of the window, and a screen
// reader hears which file a row is about.
TEST_F(DownloadsWindowTest, EveryCommandIsReachedByTab)
{
    saved("hotovo.txt", "x");
    start(view1(), "bezi.bin", 10);
    DownloadsWindow& window = open_window();
    DownloadRow& running = row(window, "bezi.bin");
    DownloadRow& done = row(window, "hotovo.txt");
    const std::vector<Gtk::Widget*> wanted = {&running.Cancel, &done.Open, &done.OpenFolder, &done.Remove,
                                              &window.Clear, &window.Zavrit};
    std::vector<Gtk::Widget*> reached;
    // Tab moves the focus only in a window that has the keyboard, which the
    // display's window manager would give it.
    GdkEvent* focus_in = gdk_event_new(GDK_FOCUS_CHANGE);
    focus_in->focus_change.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
    focus_in->focus_change.in = TRUE;
    gtk_main_do_event(focus_in);
    gdk_event_free(focus_in);
    ASSERT_TRUE(window.property_has_toplevel_focus().get_value());
    window.Zavrit.grab_focus();
    for (std::size_t i = 0; i < 3 * wanted.size(); ++i) {
        press_key(*window.get_focus(), GDK_KEY_Tab);
        for (Gtk::Widget* widget : wanted)
            if (window.get_focus() == widget && std::find(reached.begin(), reached.end(), widget) == reached.end())
                reached.push_back(widget);
    }
    EXPECT_EQ(reached, wanted);
    EXPECT_EQ(done.get_accessible()->get_name(), "hotovo.txt, Dokončeno");
    EXPECT_EQ(running.get_accessible()->get_name(), "bezi.bin, Stahuje se");
}

// Odebrat ze seznamu takes the entry off, for this run and the next; the
// file stays.
TEST_F(DownloadsWindowTest, OdebratTakesTheEntryOffAndLeavesTheFile)
{
    saved("zustava.txt", "obsah");
    saved("druhy.txt", "druhý");
    DownloadsWindow& window = open_window();
    click(row(window, "zustava.txt").Remove);
    EXPECT_EQ(names(window), std::vector<std::string>{"druhy.txt"});
    EXPECT_FALSE(window.Empty.get_visible());
    EXPECT_EQ(read_file(folder + "/zustava.txt"), "obsah");
    // The keyboard stays in the list.
    EXPECT_TRUE(window.get_focus() && window.get_focus()->is_ancestor(window.List));

    restart();
    show_main();
    view1().RaiseProgressChange(-1, 100);
    DownloadsWindow& next = open_window();
    EXPECT_TRUE(pump_until([&] { return !names(next).empty(); }));
    EXPECT_EQ(names(next), std::vector<std::string>{"druhy.txt"});
    EXPECT_EQ(read_file(folder + "/zustava.txt"), "obsah");
}

}  // namespace
