#include "platform/errorreport.h"

#include <gtkmm.h>

#include <cctype>
#include <filesystem>

#include "platform/error.h"
#include "platform/paths.h"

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

void show(const std::string& message)
{
    Gtk::MessageDialog box(text(message), false, Gtk::MESSAGE_ERROR, Gtk::BUTTONS_OK, true);
    box.set_title(title(paths::executable()));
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
    Glib::add_exception_handler(sigc::ptr_fun(&report_current_exception));
}

}  // namespace errorreport
