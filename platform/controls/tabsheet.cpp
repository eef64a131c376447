#include "platform/controls/tabsheet.h"

#include <algorithm>

TabSheet::TabSheet(const std::string& caption) : Gtk::Box(Gtk::ORIENTATION_VERTICAL)
{
    label_.set_ellipsize(Pango::ELLIPSIZE_END);
    label_.set_max_width_chars(caption_chars);
    SetCaption(caption);
    signal_map().connect([this] { show_.emit(); });
}

void TabSheet::SetCaption(const std::string& caption)
{
    label_.set_text(caption);
    const int chars = static_cast<int>(label_.get_text().size());
    // The page control gives a tab what its label needs at least: that is
    // the caption up to the limit, and no more.
    label_.set_width_chars(std::min(chars, caption_chars));
    label_.set_tooltip_text(chars > caption_chars ? label_.get_text() : Glib::ustring());
}
