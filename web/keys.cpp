// The main window's keyboard: the shortcut table, the commands only the
// keyboard has, and the find bars they open.
#include <algorithm>
#include <array>
#include <iterator>

#include "web/web.h"

// Each key runs the handler its picture or menu item runs, so errors and
// address steps are those of a click.
const std::vector<TForm1::Shortcut> TForm1::shortcuts = {
    {GDK_KEY_Left, GDK_MOD1_MASK, &TForm1::BackShortcut, false},
    {GDK_KEY_Right, GDK_MOD1_MASK, &TForm1::ForwardShortcut, false},
    {GDK_KEY_Back, 0, &TForm1::BackShortcut, false},
    {GDK_KEY_Forward, 0, &TForm1::ForwardShortcut, false},
    {GDK_KEY_Home, GDK_MOD1_MASK, &TForm1::home_actClick, false},
    {GDK_KEY_HomePage, 0, &TForm1::home_actClick, false},
    {GDK_KEY_F5, 0, &TForm1::refaClick, false},
    {GDK_KEY_r, GDK_CONTROL_MASK, &TForm1::refaClick, false},
    {GDK_KEY_Refresh, 0, &TForm1::refaClick, false},
    {GDK_KEY_Escape, 0, &TForm1::staClick, true},
    {GDK_KEY_Stop, 0, &TForm1::staClick, false},
    {GDK_KEY_l, GDK_CONTROL_MASK, &TForm1::AddressClick, false},
    {GDK_KEY_p, GDK_CONTROL_MASK, &TForm1::sik1Click, false},
    {GDK_KEY_q, GDK_CONTROL_MASK, &TForm1::Konec1Click, false},
    {GDK_KEY_f, GDK_CONTROL_MASK, &TForm1::FindClick, false},
    {GDK_KEY_plus, GDK_CONTROL_MASK, &TForm1::ZoomInClick, false},
    {GDK_KEY_equal, GDK_CONTROL_MASK, &TForm1::ZoomInClick, false},
    {GDK_KEY_KP_Add, GDK_CONTROL_MASK, &TForm1::ZoomInClick, false},
    {GDK_KEY_minus, GDK_CONTROL_MASK, &TForm1::ZoomOutClick, false},
    {GDK_KEY_KP_Subtract, GDK_CONTROL_MASK, &TForm1::ZoomOutClick, false},
    {GDK_KEY_0, GDK_CONTROL_MASK, &TForm1::ZoomResetClick, false},
    {GDK_KEY_KP_0, GDK_CONTROL_MASK, &TForm1::ZoomResetClick, false},
    {GDK_KEY_F11, 0, &TForm1::FullScreenClick, false},
    {GDK_KEY_d, GDK_CONTROL_MASK, &TForm1::Pridat1Click, false},
    {GDK_KEY_y, GDK_CONTROL_MASK | GDK_SHIFT_MASK, &TForm1::StazeneSoubory1Click, false},
};

namespace {
// The zoom steps, as other browsers have them.
constexpr std::array<double, 15> zoom_levels = {0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25,
                                                1.5, 1.75, 2.0, 2.5, 3.0, 4.0, 5.0};
}  // namespace

void TForm1::connect_shortcuts()
{
    // Before the default handling, which hands keys to the focused control:
    // the page or the address box would take Ctrl+L or Alt+Left for their own.
    signal_key_press_event().connect(sigc::mem_fun(*this, &TForm1::FormKeyDown), false);
    signal_window_state_event().connect([this](GdkEventWindowState* event) {
        full_screen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
        return false;
    });
}

const TForm1::Shortcut* TForm1::find_shortcut(const GdkEventKey& event) const
{
    const guint held = event.state & gtk_accelerator_get_default_mod_mask();
    auto matches = [held](const Shortcut& s, guint key) {
        const guint looked_at = s.modifiers & GDK_SHIFT_MASK ? held : held & ~GDK_SHIFT_MASK;
        return s.key == key && s.modifiers == looked_at;
    };
    for (const Shortcut& s : shortcuts)
        if (matches(s, event.keyval))
            return &s;
    // Whatever the layout: Ctrl+0 on a Czech keyboard gives "é", and Ctrl+L
    // on a Cyrillic one a Cyrillic letter; the key still carries the
    // table's character on another level or layout.
    GdkKeymapKey* keys = nullptr;
    guint* keyvals = nullptr;
    gint n = 0;
    const Shortcut* found = nullptr;
    if (gdk_keymap_get_entries_for_keycode(gdk_keymap_get_for_display(gdk_display_get_default()),
                                           event.hardware_keycode, &keys, &keyvals, &n)) {
        for (gint i = 0; i < n && !found; ++i)
            for (const Shortcut& s : shortcuts)
                if (matches(s, keyvals[i])) {
                    found = &s;
                    break;
                }
    }
    g_free(keys);
    g_free(keyvals);
    return found;
}

bool TForm1::page_has_focus()
{
    Gtk::Widget* focus = get_focus();
    WebView* view = ActiveView();
    return focus && view && (focus == &view->widget() || focus->is_ancestor(view->widget()));
}

bool TForm1::FormKeyDown(GdkEventKey* event)
{
    const Shortcut* shortcut = find_shortcut(*event);
    if (!shortcut)
        return false;
    if (shortcut->page_only) {
        // While a page holds the screen, Escape gives it back and stops nothing.
        if (!page_has_focus() || page_full_screen_)
            return false;
        (this->*shortcut->command)();
        return false;  // a page may close its own pop-up on Escape
    }
    (this->*shortcut->command)();
    return true;
}

// Without an active tab, the first tab's buttons.
Tab& TForm1::shortcut_tab()
{
    Tab* tab = active_tab();
    return tab ? *tab : Tab1;
}

// The key of Back or Forward moves only once the view has said there is a
// page to go to: not while its picture is dark, nor on a tab not used yet,
// whose view has said nothing (the picture, lit from the start, still asks
// the view when clicked).
void TForm1::press(const ButtonParts& button, bool possible)
{
    if (possible && (this->*button.normal).is_sensitive())
        (this->*button.click)();
}

void TForm1::BackShortcut()
{
    Tab& tab = shortcut_tab();
    press(wiring_of(tab).back, tab.can_go_back);
}

void TForm1::ForwardShortcut()
{
    Tab& tab = shortcut_tab();
    press(wiring_of(tab).forward, tab.can_go_forward);
}

void TForm1::AddressClick()
{
    adr.grab_focus();
    adr.select_region(0, -1);
}

void TForm1::FindClick()
{
    if (Tab* tab = active_tab())
        tab->find_bar().Open();
}

// The level is kept for the page's site; its own size forgets it.
void TForm1::zoom_to(double level)
{
    if (WebView* view = ActiveView()) {
        view->SetZoomLevel(level);
        history_.set_zoom(view->LocationURL(), level);
    }
}

void TForm1::ZoomInClick()
{
    if (WebView* view = ActiveView()) {
        const double now = view->ZoomLevel();
        auto next = std::upper_bound(zoom_levels.begin(), zoom_levels.end(), now + 0.001);
        if (next != zoom_levels.end())
            zoom_to(*next);
    }
}

void TForm1::ZoomOutClick()
{
    if (WebView* view = ActiveView()) {
        const double now = view->ZoomLevel();
        auto next = std::lower_bound(zoom_levels.begin(), zoom_levels.end(), now - 0.001);
        if (next != zoom_levels.begin())
            zoom_to(*std::prev(next));
    }
}

void TForm1::ZoomResetClick()
{
    zoom_to(1.0);
}

// The page on show alone, without the menu, the toolbar, the tabs and the
// bottom panels, until it gives the screen back. The view makes the window
// full screen and back; a window that F11 had made full screen before stays
// so, once the view has let go of it.
void TForm1::WebBrowserFullScreenChange(bool full)
{
    if (full == page_full_screen_)
        return;
    page_full_screen_ = full;
    if (full)
        full_screen_before_page_ = full_screen_;
    show_controls(!full);
    if (!full && full_screen_before_page_)
        Glib::signal_idle().connect_once(sigc::mem_fun(*this, &TForm1::fullscreen));
}

void TForm1::show_controls(bool shown)
{
    MainMenu1.set_visible(shown);
    Panel1.set_visible(shown);
    PageControl1.set_show_tabs(shown);
    PageControl1.set_show_border(shown);
    for (Tab* tab : tabs_)
        tab->Panel.set_visible(shown);
}

void TForm1::FullScreenClick()
{
    if (full_screen_)
        unfullscreen();
    else
        fullscreen();
}
