#include "platform/errorreport.h"

#include <gtkmm.h>

#include <cctype>
#include <filesystem>

#include "settingsfile/error.h"
#include "settingsfile/paths.h"

namespace errorreport {

std::string title(const std::string& executable_path)
{
    std::string name = std::filesystem::path(executable_path).filename().string();
    name = name.substr(0, name.find('.'));
    for (std::size_t i = 1; i < name.size(); ++i)
        name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    return name;
}

std::string text(const std::string& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) <= '.')
        return message;
    return message + ".";
}

namespace {
// Taken at start: the executable may be replaced while the program runs (by
// an upgrade), and its path then reads "... (deleted)".
std::string& caption()
{
    static std::string text = title(paths::executable());
    return text;
}
}  // namespace

void show(const std::string& message)
{
    Gtk::MessageDialog box(text(message), false, Gtk::MESSAGE_ERROR, Gtk::BUTTONS_OK, true);
    box.set_title(caption());
    // GTK 3's message boxes draw no icon of their own; the report shows the stop icon.
    auto* icon = Gtk::make_managed<Gtk::Image>("dialog-error", Gtk::ICON_SIZE_DIALOG);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    box.set_image(*icon);
    G_GNUC_END_IGNORE_DEPRECATIONS
    icon->show();
    box.run();
}

namespace {
void report_current_exception()
{
    try {
        throw;
    } catch (const Glib::Exception& e) {
        show(e.what());
    } catch (const std::exception& e) {
        show(e.what());
    }
}
}  // namespace

void install()
{
    caption();
    Glib::add_exception_handler(sigc::ptr_fun(&report_current_exception));
}

}  // namespace errorreport
