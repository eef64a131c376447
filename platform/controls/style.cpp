/*
 * Style helpers that attach a new CSS provider, at application priority, to a single widget's
 * style context. Each call adds a provider rather than replacing earlier ones. place sizes a child
 * and positions it in a Gtk::Fixed. It marks the child for fitting when the child has a designed
 * width, a designed height and a text label. fit_texts then walks a widget tree and shrinks each
 * marked control's font, reading its current font, until the text fits or a floor is reached. A
 * button's label that still does not fit is ellipsized and its text given as a tooltip.
 */
#include "platform/controls/style.h"

#include "platform/controls/fixedlabel.h"

#include <algorithm>
#include <cmath>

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

void fit_bottom_panel(Gtk::Widget& control)
{
    add_style(control, "* { min-height: 0; padding-top: 0; padding-bottom: 0; margin-top: 1px; margin-bottom: 1px; }");
    // Only buttons also lose their relief, get the smaller font and stop taking focus on click.
    if (auto* button = dynamic_cast<Gtk::Button*>(&control)) {
        button->set_relief(Gtk::RELIEF_NONE);
        set_font(*button, 11, false, "#d0d0d0");
        button->set_focus_on_click(false);
    }
}

namespace {
// The stored value is the widget itself, used only as a non-null mark.
const Glib::Quark fitted_text("kormo-fitted-text");

// The text label of a control whose text is fitted, or null.
Gtk::Label* text_label(Gtk::Widget& control)
{
    if (auto* label = dynamic_cast<FixedLabel*>(&control))
        return label;
    // A check button is a Gtk::Button too, so it has to be ruled out before the button cast.
    if (dynamic_cast<Gtk::CheckButton*>(&control))
        return nullptr;
    if (auto* button = dynamic_cast<Gtk::Button*>(&control))
        return dynamic_cast<Gtk::Label*>(button->get_child());
    return nullptr;
}

// The label's font size in pixels.
double font_pixels(Gtk::Label& label)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const Pango::FontDescription font = label.get_style_context()->get_font();
    G_GNUC_END_IGNORE_DEPRECATIONS
    const double size = static_cast<double>(font.get_size()) / PANGO_SCALE;
    // A size that is not absolute is in points: 9 pt at 96 dpi is 12 px.
    return font.get_size_is_absolute() ? size : size * 96.0 / 72.0;
}

// The size of the label's text in a font of the given pixel size.
void text_size(Gtk::Label& label, double pixels, int& width, int& height)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    Pango::FontDescription font = label.get_style_context()->get_font();
    G_GNUC_END_IGNORE_DEPRECATIONS
    font.set_absolute_size(pixels * PANGO_SCALE);
    auto layout = label.create_pango_layout(label.get_text());
    layout->set_font_description(font);
    layout->get_pixel_size(width, height);
}

void fit_text(Gtk::Widget& control)
{
    Gtk::Label* label = text_label(control);
    int width = 0, height = 0;
    control.get_size_request(width, height);
    if (!label || width <= 0 || height <= 0)
        return;
    const double pixels = font_pixels(*label);
    int text_width = 0, text_height = 0;
    text_size(*label, pixels, text_width, text_height);
    // What the control adds around its text (a button's frame and padding).
    int extra_width = 0, extra_height = 0;
    if (&control != label) {
        int minimum = 0, natural = 0;
        control.get_preferred_width(minimum, natural);
        // The extra room is the natural size minus the text's size in the current font: a natural
        // width of 75 with 61 of text leaves 14.
        extra_width = std::max(0, natural - text_width);
        control.get_preferred_height(minimum, natural);
        extra_height = std::max(0, natural - text_height);
    }
    const auto fits = [&](double size) {
        int w = 0, h = 0;
        text_size(*label, size, w, h);
        return w + extra_width <= width && h + extra_height <= height;
    };
    if (fits(pixels))
        return;
    // A little smaller at most; the text stays readable.
    const double smallest = std::ceil(pixels * 3 / 4);
    double size = std::floor(pixels) - 1;
    while (size > smallest && !fits(size))
        --size;
    add_style(*label, "* { font-size: " + std::to_string(static_cast<int>(size)) + "px; }");
    if (!fits(size) && label != &control) {
        // Only a label inside a control is ellipsized; a FixedLabel is cut at its edge instead.
        label->set_ellipsize(Pango::ELLIPSIZE_END);
        control.set_tooltip_text(label->get_text());
    }
}

void fit_all(Gtk::Widget& widget)
{
    // Only controls marked by place are fitted; the walk still goes into every container.
    if (widget.get_data(fitted_text))
        fit_text(widget);
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
        container->foreach([](Gtk::Widget& child) { fit_all(child); });
}
}  // namespace

void place(Gtk::Fixed& parent, Gtk::Widget& child, int left, int top, int width, int height)
{
    // A size of zero or less leaves that dimension at -1, with no request.
    if (width > 0 || height > 0)
        child.set_size_request(width > 0 ? width : -1, height > 0 ? height : -1);
    // Edit boxes and buttons keep their designed height instead of the theme's,
    // buttons their designed width too, with no room beyond their border: a
    // designed button's text may run up to its frame.
    if (auto* check = dynamic_cast<Gtk::CheckButton*>(&child); check && height > 0)
        add_style(child, "* { min-height: 0; padding: 0; } check { min-width: 13px; min-height: 13px; margin: 0 4px 0 0; }");
    else if (height > 0 && dynamic_cast<Gtk::Entry*>(&child))
        add_style(child, "* { min-height: 0; padding-top: 1px; padding-bottom: 1px; }");
    else if (height > 0 && dynamic_cast<Gtk::Button*>(&child))
        add_style(child, "* { min-height: 0; padding: 1px 0; }");
    // Only a control with both sizes given and a text label is marked for fit_texts.
    if (width > 0 && height > 0 && text_label(child))
        child.set_data(fitted_text, &child);
    parent.put(child, left, top);
}

void fit_texts(Gtk::Widget& window)
{
    fit_all(window);
}
