// KormoLENS: a small web browser. Start-up creates the five windows and runs
// the event loop until the main window closes; everything else happens in the
// windows' handlers, beginning with the main window's first timer tick.
#include <gtkmm.h>

#include "app/settingkeys.h"
#include "app/windowset.h"
#include "platform/errorreport.h"
#include "platform/paths.h"
#include "platform/pictures.h"
#include "platform/webkitview.h"
#include "web/web.h"

int main()
{
    Glib::set_prgname("kormolens");
    Gtk::Main kit(nullptr, nullptr);  // the command line is not read
    errorreport::install();
    Gtk::Window::set_default_icon(Gdk::Pixbuf::create_from_resource(pictures::icon_resource));
    CreateWindowSet(webkit_view_factory(), paths::executable_dir() + settingkeys::file_name);
    Gtk::Main::run(*Form1);
    DestroyWindowSet();
    return 0;
}
