/*
 * Builds a tab's find bar and ties it to the page's view. Typing searches at once, Enter and Další
 * step to the next match, Shift+Enter and Předchozí to the previous one. The view reports each
 * search's match count, and that count is shown in Matches. Close ends the search and gives the
 * page the keyboard again. The bar starts hidden, and only Open shows it.
 */
#include "web/findbar.h"

#include "platform/controls/style.h"

#include <utility>

FindBar::FindBar(WebView& view) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4), view_(view)
{
    // The bottom panel is black and 25 pixels high.
    set_font(Caption, 11, false, "#d0d0d0");
    set_font(Matches, 11, false, "#d0d0d0");
    Text.get_accessible()->set_name("Hledat");
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&Text, &Previous, &Next, &CloseButton})
        fit_bottom_panel(*w);
    // The bar takes the room the bottom panel of the window's designed width
    // has, and never asks the window for more: the moves and Zavřít are
    // pictures (named by their hints), and the text box narrows down to a
    // few letters, the page's address beside it cut to what is left.
    Text.set_width_chars(6);
    Text.set_max_width_chars(22);
    for (auto [button, picture] : {std::pair{&Previous, "go-up-symbolic"}, std::pair{&Next, "go-down-symbolic"},
                                   std::pair{&CloseButton, "window-close-symbolic"}}) {
        // The button's text becomes its tooltip and its accessible name before it is emptied for
        // the icon.
        const Glib::ustring name = button->get_label();
        button->set_label("");
        button->set_image_from_icon_name(picture, Gtk::ICON_SIZE_MENU);
        button->set_always_show_image(true);
        button->set_tooltip_text(name);
        button->get_accessible()->set_name(name);
        add_style(*button, "* { padding-left: 2px; padding-right: 2px; }");
    }
    // Cut short last, whole in its tooltip.
    Matches.set_ellipsize(Pango::ELLIPSIZE_END);
    set_margin_start(8);
    pack_start(Caption, Gtk::PACK_SHRINK);
    pack_start(Text, Gtk::PACK_SHRINK);
    pack_start(Previous, Gtk::PACK_SHRINK);
    pack_start(Next, Gtk::PACK_SHRINK);
    pack_start(Matches, Gtk::PACK_SHRINK);
    pack_start(CloseButton, Gtk::PACK_SHRINK);
    show_all_children();
    // Set after show_all_children: a show_all on the bottom panel then leaves the bar hidden until
    // Open.
    set_no_show_all(true);
    hide();

    Text.signal_changed().connect(sigc::mem_fun(*this, &FindBar::text_changed));
    Text.signal_activate().connect(sigc::mem_fun(*this, &FindBar::next));
    Previous.signal_clicked().connect(sigc::mem_fun(*this, &FindBar::previous));
    Next.signal_clicked().connect(sigc::mem_fun(*this, &FindBar::next));
    CloseButton.signal_clicked().connect(sigc::mem_fun(*this, &FindBar::Close));
    // Connected before the default handler, so Escape and Shift+Enter reach the bar before the
    // text box uses them.
    signal_key_press_event().connect(sigc::mem_fun(*this, &FindBar::key_press), false);
    result_ = view_.signal_find_result().connect([this](unsigned matches) {
        // A count arriving after the box was emptied leaves Matches blank.
        Matches.set_text(Text.get_text().empty() ? "" : matches_text(matches));
        Matches.set_tooltip_text(Matches.get_text());
    });
}

FindBar::~FindBar()
{
    result_.disconnect();
}

std::string FindBar::matches_text(unsigned matches)
{
    // Czech plural forms: 0 gives "Nenalezeno", 1 gives "1 shoda", 3 gives "3 shody", 7 gives "7
    // shod".
    if (matches == 0)
        return "Nenalezeno";
    const std::string n = std::to_string(matches);
    if (matches == 1)
        return "1 shoda";
    if (matches <= 4)
        return n + " shody";
    return n + " shod";
}

void FindBar::Open()
{
    show();
    Text.grab_focus();
    Text.select_region(0, -1);
    // Close ended the search, so text kept from before is searched again on reopening.
    if (!Text.get_text().empty())
        view_.Find(Text.get_text());
}

void FindBar::Close()
{
    // When the bar is already hidden, the search is not finished again and the keyboard stays
    // where it is.
    if (!get_visible())
        return;
    hide();
    Matches.set_text("");
    Matches.set_tooltip_text("");
    view_.FindFinish();
    view_.widget().child_focus(Gtk::DIR_TAB_FORWARD);
}

void FindBar::text_changed()
{
    // An empty box clears the count and the highlight instead of searching for nothing.
    if (Text.get_text().empty()) {
        Matches.set_text("");
        view_.FindFinish();
    } else {
        view_.Find(Text.get_text());
    }
}

void FindBar::previous()
{
    if (!Text.get_text().empty())
        view_.FindPrevious();
}

void FindBar::next()
{
    if (!Text.get_text().empty())
        view_.FindNext();
}

bool FindBar::key_press(GdkEventKey* event)
{
    // Locks such as Num Lock are masked out, so Escape still closes the bar while they are on.
    const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    if (event->keyval == GDK_KEY_Escape && modifiers == 0) {
        Close();
        return true;
    }
    // Only in the text box; elsewhere false lets the focused button handle the key.
    if ((event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) && modifiers == GDK_SHIFT_MASK &&
        Text.has_focus()) {
        previous();
        return true;
    }
    return false;
}
