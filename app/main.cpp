// KormoLENS: a small web browser. Start-up creates the five windows and runs
// the event loop until the main window closes; everything else happens in the
// windows' handlers, beginning with the main window's first timer tick.
#include <gtkmm.h>

#include "app/program.h"
#include "app/settingkeys.h"
#include "app/windowset.h"
#include "platform/errorreport.h"
#include "platform/paths.h"
#include "platform/pictures.h"
#include "platform/webkitview.h"
#include "web/web.h"

int main()
{
    // Every window's WM_CLASS is "kormolens", "kormolens" (and the Wayland
    // app id "kormolens"), as the desktop entry's StartupWMClass, so that docks
    // and task bars match the windows to the menu's entry. GTK's start-up
    // takes the capitalised name for the class, so it is set after.
    Glib::set_prgname(program::name);
    Gtk::Main kit(nullptr, nullptr);  // the command line is not read
    gdk_set_program_class(program::name);
    errorreport::install();
    // Every window, the dialogs and the error reports too, shows the icon.
    Gtk::Window::set_default_icon_list(pictures::icons());
    CreateWindowSet(webkit_view_factory(), paths::executable_dir() + settingkeys::file_name);
    Gtk::Main::run(*Form1);
    DestroyWindowSet();
    return 0;
}
