// KormoLENS: a small web browser. Start-up creates the five windows and runs
// the event loop until the main window closes; everything else happens in the
// windows' handlers, beginning with the main window's first timer tick.
#include <gtkmm.h>
#include <pango/pangocairo.h>

#include <clocale>
#include <cstring>
#include <future>

#include "app/program.h"
#include "settingsfile/settingkeys.h"
#include "app/windowset.h"
#include "engine/datafolder.h"
#include "platform/errorreport.h"
#include "platform/fonts.h"
#include "settingsfile/paths.h"
#include "platform/pictures.h"
#include "engine/webkit/webkitview.h"
#include "web/web.h"

namespace {
// The program speaks Czech whatever the desktop's language, and so do the
// toolkit's and the engine's own texts: their Czech catalogues are chosen
// before either starts, in the environment the engine's web processes
// inherit too.
void speak_czech()
{
    Glib::setenv("LANGUAGE", "cs", true);
    // The catalogues are not read at all under the plain C locale.
    const char* messages = std::setlocale(LC_MESSAGES, "");
    if (!messages || std::strcmp(messages, "C") == 0 || std::strcmp(messages, "POSIX") == 0)
        Glib::setenv("LC_ALL", "C.UTF-8", true);
}
}  // namespace

int main()
{
    speak_czech();
    // The user's files are opened, and the cookies read, away from the
    // window's thread while the windows are built.
    DataFolder folder(paths::data_dir());
    // Every window's WM_CLASS is "kormolens", "kormolens" (and the Wayland
    // app id "kormolens"), as the desktop entry's StartupWMClass, so that docks
    // and task bars match the windows to the menu's entry. GTK's start-up
    // takes the capitalised name for the class, so it is set after.
    Glib::set_prgname(program::name);
    // Making the font map starts reading the font configuration on a thread
    // of its own, while the display is opened and the engine starts, instead
    // of holding up the first text the main window measures.
    pango_cairo_font_map_get_default();
    // The windows are designed in Tahoma; without it their texts are fitted.
    // Its files are read on a thread of their own while the toolkit and the
    // engine start, which the first page waits for; the windows wait for it.
    std::future<fonts::Added> font =
        std::async(std::launch::async, [] { return fonts::add_designed_font(fonts::designed_font_folders()); });
    Gtk::Main kit(nullptr, nullptr);  // the command line is not read
    gdk_set_program_class(program::name);
    errorreport::install();
    const WebViewFactory views = webkit_view_factory(folder);
    fonts::font_added(font.get());
    CreateWindowSet(views, paths::executable_dir() + settingkeys::file_name, folder, true);
    // Every window, the dialogs and the error reports too, shows the icon.
    // Decoding its eight sizes costs more than building a window, and the
    // first moments of a run belong to the home page: the engine's processes
    // are starting then and want both processors. The icon follows a moment
    // later. GTK gives a later default icon only to windows not yet on
    // screen, so those already shown get it themselves.
    constexpr unsigned icon_delay_ms = 1500;
    Glib::signal_timeout().connect_once(
        [] {
            const auto icons = pictures::icons();
            Gtk::Window::set_default_icon_list(icons);
            for (Gtk::Window* window : Gtk::Window::list_toplevels())
                if (window->get_realized() && window->get_icon_list().empty())
                    window->set_icon_list(icons);
        },
        icon_delay_ms);
    Gtk::Main::run(*Form1);
    // Konec or the window closed: what the engine and the window changed last
    // is written before the program ends.
    folder.close();
    DestroyWindowSet();
    return 0;
}
