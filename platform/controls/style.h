#pragma once
// How the controls look: CSS for one widget, the program's font, a painted
// background, and controls placed in their designed size with their text
// fitted into it.
#include <gtkmm.h>

#include <string>

// Adds CSS rules to one widget.
void add_style(Gtk::Widget& widget, const std::string& css);

// Applies a font (Tahoma, falling back to the system's sans) of the given
// pixel height; colour is a CSS colour or empty.
void set_font(Gtk::Widget& widget, int pixel_height, bool bold = false,
              const std::string& colour = {}, bool underline = false);

// Paints a widget's background.
void set_background(Gtk::Widget& widget, const std::string& colour);

// Fits a control into the black bottom panel of a tab, 25 pixels high: no
// room above and below its text; a button flat, its text light, and not
// taking the keyboard when clicked.
void fit_bottom_panel(Gtk::Widget& control);

// Places a widget at (left, top) in a fixed container; width and height of 0
// leave the widget at its natural size. A button or FixedLabel given both
// keeps that size whatever the font: see fit_texts().
void place(Gtk::Fixed& parent, Gtk::Widget& child, int left, int top, int width = 0, int height = 0);

// Fits the text of the buttons and fixed labels placed in the window into
// their designed sizes: the font is made a little smaller where the
// machine's font runs wider than the designed one; a button's text that
// still does not fit is cut short, whole in its tooltip. Called once the
// window is put together, before it is first shown.
void fit_texts(Gtk::Widget& window);
