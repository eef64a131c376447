#include "platform/controls.h"

#include <algorithm>

void add_style(Gtk::Widget& widget, const std::string& css)
{
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(css);
    widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void set_font(Gtk::Widget& widget, int pixel_height, bool bold, const std::string& colour, bool underline)
{
    std::string css = "* { font-family: Tahoma, sans-serif; font-size: " + std::to_string(pixel_height) + "px;";
    if (bold)
        css += " font-weight: bold;";
    if (!colour.empty())
        css += " color: " + colour + ";";
    if (underline)
        css += " text-decoration-line: underline;";
    css += " }";
    add_style(widget, css);
}

void set_background(Gtk::Widget& widget, const std::string& colour)
{
    add_style(widget, "* { background-color: " + colour + "; background-image: none; }");
}

void place(Gtk::Fixed& parent, Gtk::Widget& child, int left, int top, int width, int height)
{
    if (width > 0 || height > 0)
        child.set_size_request(width > 0 ? width : -1, height > 0 ? height : -1);
    // Edit boxes and buttons keep their designed height instead of the theme's.
    if (height > 0 && !dynamic_cast<Gtk::CheckButton*>(&child) &&
        (dynamic_cast<Gtk::Entry*>(&child) || dynamic_cast<Gtk::Button*>(&child)))
        add_style(child, "* { min-height: 0; padding-top: 1px; padding-bottom: 1px; }");
    parent.put(child, left, top);
}

Panel::Panel(const std::string& colour)
{
    if (!colour.empty())
        set_background(*this, colour);
    add(area_);
}

void Panel::Area::get_preferred_width_vfunc(int& minimum, int& natural) const
{
    Gtk::Fixed::get_preferred_width_vfunc(minimum, natural);
    minimum = 0;
}

Picture::Picture()
{
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);
    add(image_);
}

void Picture::set_picture(const Glib::RefPtr<Gdk::Pixbuf>& pixbuf)
{
    image_.set(pixbuf);
}

bool Picture::on_button_press_event(GdkEventButton* event)
{
    if (event->button == 1 && event->type == GDK_BUTTON_PRESS)
        pressed_ = true;
    return true;
}

bool Picture::on_button_release_event(GdkEventButton* event)
{
    if (event->button != 1 || !pressed_)
        return true;
    pressed_ = false;
    const auto alloc = get_allocation();
    if (event->x >= 0 && event->y >= 0 && event->x < alloc.get_width() && event->y < alloc.get_height())
        click_.emit();
    return true;
}

bool Picture::on_motion_notify_event(GdkEventMotion*)
{
    mouse_move_.emit();
    return true;
}

ProgressBar::ProgressBar()
{
    update();
}

void ProgressBar::SetMin(int value)
{
    min_ = value;
    max_ = std::max(max_, min_);
    update();
}

void ProgressBar::SetMax(int value)
{
    max_ = value;
    min_ = std::min(min_, max_);
    update();
}

void ProgressBar::SetPosition(int value)
{
    position_ = value;
    update();
}

void ProgressBar::update()
{
    position_ = std::clamp(position_, min_, max_);
    const double span = max_ - min_;
    set_fraction(span > 0 ? (position_ - min_) / span : 0.0);
}

Timer::Timer(unsigned interval_ms, bool enabled) : interval_(interval_ms)
{
    SetEnabled(enabled);
}

Timer::~Timer()
{
    connection_.disconnect();
}

void Timer::SetEnabled(bool on)
{
    if (on == Enabled())
        return;
    if (on)
        connection_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &Timer::fire), interval_);
    else
        connection_.disconnect();
}

bool Timer::fire()
{
    timer_.emit();
    return connection_.connected();
}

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

LinkLabel::LinkLabel(const std::string& text) : label_(text)
{
    add_events(Gdk::BUTTON_RELEASE_MASK);
    add(label_);
}

void LinkLabel::on_realize()
{
    Gtk::EventBox::on_realize();
    get_window()->set_cursor(Gdk::Cursor::create(get_display(), "pointer"));
}

bool LinkLabel::on_button_release_event(GdkEventButton* event)
{
    if (event->button == 1)
        click_.emit();
    return true;
}
