#include "web/web.h"

#include <cstdint>

#include "aboutbox/about.h"
#include "settingsfile/settingkeys.h"
#include "settingsfile/settings.h"
#include "app/windowset.h"
#include "frstx/frst.h"
#include "platform/controls/style.h"
#include "platform/pictures.h"
#include "setbox/setbox.h"
#include "varrx/varr.h"

namespace {

constexpr int toolbar_height = 41;
constexpr int status_height = 25;
constexpr int progress_width = 150;

Glib::RefPtr<Gdk::Pixbuf> panel_picture(const char* name, bool stretched, int width, int height)
{
    auto pixbuf = pictures::load(name);
    if (stretched)
        return pixbuf->scale_simple(width, height, Gdk::INTERP_BILINEAR);
    // Unstretched pictures are drawn from the top left and cut at the panel's edge.
    return Gdk::Pixbuf::create_subpixbuf(pixbuf, 0, 0, std::min(width, pixbuf->get_width()),
                                         std::min(height, pixbuf->get_height()));
}

// The character a key press types, as the address box's key reaction sees
// it: a carriage return only for an Enter key without Ctrl or Alt (those
// combinations type nothing), the whole Unicode character otherwise ("č" is
// U+010D, not a carriage return), and 0 for keys that type nothing.
char32_t key_character(const GdkEventKey* event)
{
    const bool enter_key = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter ||
                           event->keyval == GDK_KEY_ISO_Enter;
    if (enter_key)
        return (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) ? 0 : U'\r';
    const char32_t character = gdk_keyval_to_unicode(event->keyval);
    return character == U'\r' ? 0 : character;
}

}  // namespace

const std::vector<TForm1::ToolButton> TForm1::tool_buttons = {
    {.panel = &TForm1::Panel2, .normal = &TForm1::back, .hover = &TForm1::back_act,
     .picture = "back.jpg", .hover_picture = "back_act.jpg",
     .left = 11, .top = 4, .width = 30, .height = 30, .hint = "Zpět",
     .click = &TForm1::back_actClick, .mouse_move = &TForm1::backMouseMove},
    {.panel = &TForm1::Panel3, .normal = &TForm1::forward, .hover = &TForm1::forward_act,
     .picture = "forward.jpg", .hover_picture = "forward_act.jpg",
     .left = 45, .top = 4, .width = 30, .height = 30, .hint = "Další",
     .click = &TForm1::forwardClick, .mouse_move = &TForm1::forwardMouseMove},
    {.panel = &TForm1::Panel7, .normal = &TForm1::gogo, .hover = &TForm1::gogoa,
     .picture = "go.bmp", .hover_picture = "go_act.bmp", .stretched = true,
     .left = 425, .top = 5, .width = 28, .height = 30, .normal_hint = "Přejít", .hint = "Přejít",
     .click = &TForm1::gogoaClick, .mouse_move = &TForm1::gogoMouseMove},
    {.panel = &TForm1::Panel4, .normal = &TForm1::home, .hover = &TForm1::home_act,
     .picture = "home.jpg", .hover_picture = "home_act.jpg",
     .left = 470, .top = 5, .width = 28, .height = 30, .hint = "Domů",
     .click = &TForm1::home_actClick, .mouse_move = &TForm1::homeMouseMove},
    {.panel = &TForm1::Panel5, .normal = &TForm1::ref, .hover = &TForm1::refa,
     .picture = "ref.bmp", .hover_picture = "refa.bmp", .stretched = true,
     .left = 520, .top = 5, .width = 28, .height = 30, .hint = "Obnovit stránku",
     .click = &TForm1::refaClick, .mouse_move = &TForm1::refMouseMove},
    {.panel = &TForm1::Panel6, .normal = &TForm1::st, .hover = &TForm1::sta,
     .picture = "st.bmp", .hover_picture = "sta.bmp", .stretched = true,
     .left = 565, .top = 5, .width = 28, .height = 30, .hint = "Stop/ukončit načítání",
     .click = &TForm1::staClick, .mouse_move = &TForm1::stMouseMove},
    {.panel = &TForm1::Panel9, .normal = &TForm1::back2, .hover = &TForm1::back2_act,
     .picture = "back.jpg", .hover_picture = "back_act.jpg",
     .left = 11, .top = 4, .width = 30, .height = 30, .hint = "Zpět",
     .click = &TForm1::back2Click, .mouse_move = &TForm1::back2MouseMove},
    {.panel = &TForm1::Panel10, .normal = &TForm1::forward2, .hover = &TForm1::forward2_act,
     .picture = "forward.jpg", .hover_picture = "forward_act.jpg",
     .left = 45, .top = 4, .width = 30, .height = 30, .hint = "Další",
     .click = &TForm1::forward2Click, .mouse_move = &TForm1::forward2MouseMove},
};

TForm1::TForm1(const WebViewFactory& views, std::string settings_path)
    : Form({.caption = "KormoLENS", .client_width = 691, .client_height = 594, .position = Gdk::Point(320, 50)}),
      settings_path_(std::move(settings_path))
{
    build_menu();
    build_toolbar();
    build_tabs(views);
    build_permission_bars();
    add(layout);
    layout.show_all();
    // Initial state the layout gives beyond "everything shown".
    for (const auto& b : tool_buttons)
        (this->*b.hover).hide();
    Panel9.hide();
    Panel10.hide();
    back2.set_sensitive(false);
    connect_handlers();
    connect_window_handlers();
    connect_shortcuts();
    int menu_height = 0, natural = 0;
    MainMenu1.get_preferred_height(menu_height, natural);
    set_default_size(691, 594 + natural);
}

TForm1::~TForm1()
{
    // Taking the tabs down switches pages; no handler may run on a window
    // that is half destroyed.
    for (auto& connection : tab_connections_)
        connection.disconnect();
    // The pages go before their tab labels, which the sheets own.
    while (PageControl1.get_n_pages() > 0)
        PageControl1.remove_page(-1);
}

void TForm1::build_menu()
{
    SouborMenu.append(sik1);
    SouborMenu.append(Konec1);
    Soubor1.set_submenu(SouborMenu);
    NastavenMenu.append(Nastaven2);
    Nastaven1.set_submenu(NastavenMenu);
    NpovdaMenu.append(Oprohlei1);
    Npovda1.set_submenu(NpovdaMenu);
    MainMenu1.append(Soubor1);
    MainMenu1.append(Nastaven1);
    MainMenu1.append(Npovda1);
    layout.pack_start(MainMenu1, Gtk::PACK_SHRINK);
}

void TForm1::build_toolbar()
{
    Panel1.set_size_request(-1, toolbar_height);
    Panel1.add_events(Gdk::POINTER_MOTION_MASK);
    adr.set_text("adr");
    adr.get_accessible()->set_name("Adresa");
    place(Panel1.area(), adr, 81, 9, 313, 21);
    for (const auto& b : tool_buttons) {
        Gtk::Overlay& panel = this->*b.panel;
        Picture& normal = this->*b.normal;
        Picture& hover = this->*b.hover;
        normal.set_picture(panel_picture(b.picture, b.stretched, b.width, b.height));
        hover.set_picture(panel_picture(b.hover_picture, b.stretched, b.width, b.height));
        if (b.normal_hint)
            normal.set_tooltip_text(b.normal_hint);
        hover.set_tooltip_text(b.hint);
        // Assistive technologies read the pictures by their hints.
        normal.get_accessible()->set_name(b.hint);
        hover.get_accessible()->set_name(b.hint);
        // The keyboard reaches each button once, on its normal picture; the
        // hover picture is the mouse's.
        normal.set_can_focus(true);
        panel.add(normal);
        panel.add_overlay(hover);
        place(Panel1.area(), panel, b.left, b.top, b.width, b.height);
    }
    layout.pack_start(Panel1, Gtk::PACK_SHRINK);
}

void TForm1::build_tabs(const WebViewFactory& views)
{
    WebBrowser1 = views();
    WebBrowser2 = views();
    struct Tab {
        TabSheet& sheet;
        WebView& view;
        Gtk::EventBox& status;
        Gtk::Box& row;
        Gtk::Label& text;
        ProgressBar& bar;
    };
    // The first tab's bar is ProgressBar2 and the second's ProgressBar1.
    for (Tab tab : {Tab{TabSheet1, *WebBrowser1, Panel8, Panel8Row, StatusText1, ProgressBar2},
                    Tab{TabSheet2, *WebBrowser2, Panel11, Panel11Row, StatusText2, ProgressBar1}}) {
        tab.view.widget().set_vexpand(true);
        tab.sheet.pack_start(tab.view.widget(), Gtk::PACK_EXPAND_WIDGET);
        set_background(tab.status, "black");
        tab.status.set_size_request(-1, status_height);
        tab.bar.set_size_request(progress_width, status_height - 2);
        tab.bar.set_halign(Gtk::ALIGN_END);
        tab.bar.set_valign(Gtk::ALIGN_CENTER);
        tab.bar.set_margin_end(7);
        add_style(tab.bar, "trough, progress { min-height: 19px; }");
        // The view's status line, left of the bar: quiet, one line, cut to fit.
        tab.text.set_halign(Gtk::ALIGN_START);
        tab.text.set_ellipsize(Pango::ELLIPSIZE_END);
        tab.text.set_margin_start(8);
        tab.text.set_margin_end(8);
        set_font(tab.text, 11, false, "#d0d0d0");
        tab.row.pack_start(tab.text, Gtk::PACK_EXPAND_WIDGET);
        tab.row.pack_end(tab.bar, Gtk::PACK_SHRINK);
        tab.status.add(tab.row);
        tab.sheet.pack_end(tab.status, Gtk::PACK_SHRINK);
        PageControl1.append_page(tab.sheet, tab.sheet.TabLabel());
    }
    PageControl1.set_tab_pos(Gtk::POS_TOP);
    // A window made narrower than its tabs scrolls them instead of refusing.
    PageControl1.set_scrollable(true);
    layout.pack_start(PageControl1, Gtk::PACK_EXPAND_WIDGET);
}

void TForm1::connect_handlers()
{
    sik1.signal_activate().connect(sigc::mem_fun(*this, &TForm1::sik1Click));
    Konec1.signal_activate().connect(sigc::mem_fun(*this, &TForm1::Konec1Click));
    Nastaven2.signal_activate().connect(sigc::mem_fun(*this, &TForm1::Nastaven2Click));
    Oprohlei1.signal_activate().connect(sigc::mem_fun(*this, &TForm1::Oprohlei1Click));

    adr.signal_key_press_event().connect(
        [this](GdkEventKey* event) {
            adrKeyPress(key_character(event));
            return false;  // the key goes on to the edit box as usual
        },
        false);
    for (const auto& b : tool_buttons) {
        (this->*b.normal).signal_click().connect(sigc::mem_fun(*this, b.click));
        (this->*b.hover).signal_click().connect(sigc::mem_fun(*this, b.click));
        (this->*b.normal).signal_mouse_move().connect(sigc::mem_fun(*this, b.mouse_move));
    }
    Panel1.signal_motion_notify_event().connect([this](GdkEventMotion* event) {
        // Only the bare toolbar background, not the controls on it. The
        // address box's frame has no window of its own: moves over it come
        // on the panel's window.
        if (event->window != Panel1.get_window()->gobj())
            return false;
        const Gtk::Allocation box = adr.get_allocation();
        if (event->x >= box.get_x() && event->x < box.get_x() + box.get_width() && event->y >= box.get_y() &&
            event->y < box.get_y() + box.get_height())
            return false;
        Panel1MouseMove();
        return false;
    });

    WebBrowser1->signal_command_state_change().connect(sigc::mem_fun(*this, &TForm1::WebBrowser1CommandStateChange));
    WebBrowser2->signal_command_state_change().connect(sigc::mem_fun(*this, &TForm1::WebBrowser2CommandStateChange));
    WebBrowser1->signal_progress_change().connect(sigc::mem_fun(*this, &TForm1::WebBrowser1ProgressChange));
    WebBrowser2->signal_progress_change().connect(sigc::mem_fun(*this, &TForm1::WebBrowser2ProgressChange));
    WebBrowser1->signal_status_text_change().connect(sigc::mem_fun(*this, &TForm1::WebBrowser1StatusTextChange));
    WebBrowser2->signal_status_text_change().connect(sigc::mem_fun(*this, &TForm1::WebBrowser2StatusTextChange));
    tab_connections_.push_back(TabSheet1.signal_show().connect(sigc::mem_fun(*this, &TForm1::TabSheet1Enter)));
    tab_connections_.push_back(TabSheet2.signal_show().connect(sigc::mem_fun(*this, &TForm1::TabSheet2Show)));
    // After the notebook's own handler, which shows the new sheet first.
    tab_connections_.push_back(
        PageControl1.signal_switch_page().connect([this](Gtk::Widget*, guint) { PageControl1Change(); }, true));

    Timer1.signal_timer().connect(sigc::mem_fun(*this, &TForm1::Timer1Timer));
}

TabSheet* TForm1::ActivePage()
{
    Gtk::Widget* page = PageControl1.get_nth_page(PageControl1.get_current_page());
    if (page == &TabSheet1)
        return &TabSheet1;
    if (page == &TabSheet2)
        return &TabSheet2;
    return nullptr;
}

WebView* TForm1::ActiveView()
{
    TabSheet* page = ActivePage();
    if (page == &TabSheet1)
        return WebBrowser1.get();
    if (page == &TabSheet2)
        return WebBrowser2.get();
    return nullptr;
}

// ---- Menu ----

void TForm1::sik1Click()
{
    if (WebView* view = ActiveView())
        view->Print(*this);
}

void TForm1::Konec1Click()
{
    Close();
}

void TForm1::Nastaven2Click()
{
    setbox1->ShowModal();
}

void TForm1::Oprohlei1Click()
{
    about->ShowModal();
}

// ---- Navigation commands ----

// The active tab takes the address box's text as its address.
void TForm1::keep_address()
{
    TabSheet* page = ActivePage();
    page->SetCaption(adr.get_text());
    adr.set_text(page->Caption());
}

std::string TForm1::read_home() const
{
    return TIniFile(settings_path_).ReadString(settingkeys::section, settingkeys::home, settingkeys::home_default);
}

void TForm1::adrKeyPress(char32_t key)
{
    if (key == U'\r')
        gogoaClick();
}

void TForm1::gogoaClick()
{
    if (WebView* view = ActiveView()) {
        view->Navigate(adr.get_text());
        keep_address();
    }
}

// Back or forward on the active view, then the hover picture goes, whether
// or not there was an active view.
void TForm1::step(void (WebView::*move)(), Picture& hover)
{
    if (WebView* view = ActiveView()) {
        (view->*move)();
        keep_address();
    }
    hover.hide();
}

void TForm1::back_actClick()
{
    step(&WebView::GoBack, back_act);
}

void TForm1::back2Click()
{
    step(&WebView::GoBack, back2_act);
}

void TForm1::forwardClick()
{
    step(&WebView::GoForward, forward_act);
}

void TForm1::forward2Click()
{
    step(&WebView::GoForward, forward2_act);
}

void TForm1::refaClick()
{
    if (WebView* view = ActiveView()) {
        view->Refresh();
        keep_address();
    }
}

void TForm1::staClick()
{
    if (WebView* view = ActiveView()) {
        view->Stop();
        keep_address();
    }
}

void TForm1::home_actClick()
{
    if (WebView* view = ActiveView()) {
        const std::string home = read_home();
        view->Navigate(home);
        adr.set_text(home);
        ActivePage()->SetCaption(adr.get_text());
    }
}

// ---- Hover pictures ----

void TForm1::backMouseMove() { back_act.show(); }
void TForm1::back2MouseMove() { back2_act.show(); }
void TForm1::forwardMouseMove() { forward_act.show(); }
void TForm1::forward2MouseMove() { forward2_act.show(); }
void TForm1::homeMouseMove() { home_act.show(); }
void TForm1::refMouseMove() { refa.show(); }
void TForm1::stMouseMove() { sta.show(); }
void TForm1::gogoMouseMove() { gogoa.show(); }

void TForm1::Panel1MouseMove()
{
    for (Picture* hover : {&forward_act, &back_act, &forward2_act, &back2_act, &home_act, &refa, &sta, &gogoa})
        hover->hide();
}

// ---- View events and tab switching ----

namespace {
// Command 1: forward possible; 2: back possible. Enable is a 16-bit boolean.
void apply_command_state(int command, int enable, Picture& forward, Picture& back)
{
    const bool on = static_cast<std::int16_t>(enable) != 0;
    if (command == WebView::CSC_NAVIGATEFORWARD)
        forward.set_sensitive(on);
    else if (command == WebView::CSC_NAVIGATEBACK)
        back.set_sensitive(on);
}

void apply_progress(ProgressBar& bar, int progress, int progress_max)
{
    bar.SetMax(progress_max);
    bar.SetMin(0);
    bar.SetPosition(progress);
}
}  // namespace

void TForm1::WebBrowser1CommandStateChange(int command, int enable)
{
    apply_command_state(command, enable, forward, back);
}

void TForm1::WebBrowser2CommandStateChange(int command, int enable)
{
    apply_command_state(command, enable, forward2, back2);
}

void TForm1::WebBrowser1ProgressChange(int progress, int progress_max)
{
    apply_progress(ProgressBar2, progress, progress_max);
}

void TForm1::WebBrowser2ProgressChange(int progress, int progress_max)
{
    apply_progress(ProgressBar1, progress, progress_max);
}

namespace {
// The whole text stays readable in the tooltip when the line is cut.
void show_status(Gtk::Label& line, const std::string& text)
{
    line.set_text(text);
    line.set_tooltip_text(text);
}
}  // namespace

void TForm1::WebBrowser1StatusTextChange(const std::string& text)
{
    show_status(StatusText1, text);
}

void TForm1::WebBrowser2StatusTextChange(const std::string& text)
{
    show_status(StatusText2, text);
}

void TForm1::PageControl1Change()
{
    if (TabSheet* page = ActivePage())
        adr.set_text(page->Caption());
}

void TForm1::TabSheet1Enter()
{
    Panel2.show();
    Panel9.hide();
    Panel10.hide();
    Panel3.hide();
    ProgressBar1.show();
    ProgressBar2.show();
}

void TForm1::TabSheet2Show()
{
    Panel2.hide();
    Panel9.show();
    Panel3.hide();
    Panel10.hide();
    ProgressBar2.show();
    ProgressBar1.show();
}

// ---- Windows the pages open, and searching ----

void TForm1::connect_window_handlers()
{
    WebBrowser1->signal_new_window().connect(sigc::mem_fun(*this, &TForm1::WebBrowser1NewWindow));
    WebBrowser2->signal_new_window().connect(sigc::mem_fun(*this, &TForm1::WebBrowser2NewWindow));
    WebBrowser1->signal_window_closing().connect(sigc::mem_fun(*this, &TForm1::WebBrowser1WindowClosing));
    WebBrowser2->signal_window_closing().connect(sigc::mem_fun(*this, &TForm1::WebBrowser2WindowClosing));
    WebBrowser1->signal_search_address().connect(sigc::mem_fun(*this, &TForm1::WebBrowser1SearchAddress));
    WebBrowser2->signal_search_address().connect(sigc::mem_fun(*this, &TForm1::WebBrowser1SearchAddress));
}

// The window set is fixed, so a page's new window is the other tab. Its
// caption and the address box stay as they are: they follow only what the
// user types, Home and the dialogs; a tab switch shows the caption as usual.
WebView* TForm1::open_in_tab(TabSheet& sheet, WebView& view, bool foreground)
{
    if (foreground)
        PageControl1.set_current_page(PageControl1.page_num(sheet));
    return &view;
}

WebView* TForm1::WebBrowser1NewWindow(bool foreground)
{
    return open_in_tab(TabSheet2, *WebBrowser2, foreground);
}

WebView* TForm1::WebBrowser2NewWindow(bool foreground)
{
    return open_in_tab(TabSheet1, *WebBrowser1, foreground);
}

// A window that closes itself (a sign-in or payment done) hands the user
// back to the page that opened it, which is in the other tab.
void TForm1::return_from_tab(TabSheet& closing, TabSheet& opener)
{
    if (ActivePage() == &closing)
        PageControl1.set_current_page(PageControl1.page_num(opener));
}

void TForm1::WebBrowser1WindowClosing()
{
    return_from_tab(TabSheet1, TabSheet2);
}

void TForm1::WebBrowser2WindowClosing()
{
    return_from_tab(TabSheet2, TabSheet1);
}

std::string TForm1::WebBrowser1SearchAddress()
{
    return TIniFile(settings_path_).ReadString(settingkeys::section, settingkeys::search, settingkeys::search_default);
}

// ---- Start-up ----

void TForm1::Timer1Timer()
{
    std::string home, blend, first;
    int level;
    {
        TIniFile settings(settings_path_);
        home = settings.ReadString(settingkeys::section, settingkeys::home, settingkeys::home_default);
        level = settings.ReadInteger(settingkeys::section, settingkeys::alphablendvalue,
                                     settingkeys::alphablendvalue_default);
        blend = settings.ReadString(settingkeys::section, settingkeys::alphablend, settingkeys::alphablend_default);
        first = settings.ReadString(settingkeys::section, settingkeys::first_run, settingkeys::first_run_default);
    }
    setbox1->Edit1.set_text(home);
    WebBrowser1->Navigate(home);
    Timer1.SetEnabled(false);
    adr.set_text(home);
    TabSheet1.SetCaption(home);
    const bool on = blend == settingkeys::alphablend_on;
    SetAlphaBlend(on);
    setbox1->sc.set_sensitive(on);
    setbox1->CheckBox1.set_active(on);
    // The warning's own level would open the warning at start.
    if (level == Tvarr::warning_level)
        level = Tvarr::warning_level + 1;
    SetAlphaBlendValue(level);
    setbox1->SetPosition(level);
    if (first == settingkeys::first_run_default) {
        frst->ShowModal();
        TIniFile(settings_path_).WriteString(settingkeys::section, settingkeys::first_run, settingkeys::first_run_done);
    }
}
