// The main window's toolbar: the address box and the picture buttons, each a
// picture with a hover picture over it, laid out from one table.
#include <algorithm>

#include "platform/controls/style.h"
#include "platform/pictures.h"
#include "web/web.h"

namespace {

constexpr int toolbar_height = 41;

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

const TForm1::ButtonLook TForm1::back_look = {
    .picture = "back.jpg", .hover_picture = "back_act.jpg",
    .left = 11, .top = 4, .width = 30, .height = 30, .hint = "Zpět"};

const TForm1::ButtonLook TForm1::forward_look = {
    .picture = "forward.jpg", .hover_picture = "forward_act.jpg",
    .left = 45, .top = 4, .width = 30, .height = 30, .hint = "Další"};

const std::vector<TForm1::ToolButton> TForm1::shared_buttons = {
    {.parts = {&TForm1::Panel7, &TForm1::gogo, &TForm1::gogoa, &TForm1::gogoaClick, &TForm1::gogoMouseMove},
     .look = {.picture = "go.bmp", .hover_picture = "go_act.bmp", .stretched = true,
              .left = 425, .top = 5, .width = 28, .height = 30, .normal_hint = "Přejít", .hint = "Přejít"}},
    {.parts = {&TForm1::Panel4, &TForm1::home, &TForm1::home_act, &TForm1::home_actClick, &TForm1::homeMouseMove},
     .look = {.picture = "home.jpg", .hover_picture = "home_act.jpg",
              .left = 470, .top = 5, .width = 28, .height = 30, .hint = "Domů"}},
    {.parts = {&TForm1::Panel5, &TForm1::ref, &TForm1::refa, &TForm1::refaClick, &TForm1::refMouseMove},
     .look = {.picture = "ref.bmp", .hover_picture = "refa.bmp", .stretched = true,
              .left = 520, .top = 5, .width = 28, .height = 30, .hint = "Obnovit stránku"}},
    {.parts = {&TForm1::Panel6, &TForm1::st, &TForm1::sta, &TForm1::staClick, &TForm1::stMouseMove},
     .look = {.picture = "st.bmp", .hover_picture = "sta.bmp", .stretched = true,
              .left = 565, .top = 5, .width = 28, .height = 30, .hint = "Stop/ukončit načítání"}},
};

// The second tab's buttons come last, above the first's at the same places.
std::vector<TForm1::ToolButton> TForm1::tool_buttons() const
{
    std::vector<ToolButton> all{{tab1_.back, back_look}, {tab1_.forward, forward_look}};
    all.insert(all.end(), shared_buttons.begin(), shared_buttons.end());
    all.push_back({tab2_.back, back_look});
    all.push_back({tab2_.forward, forward_look});
    return all;
}

void TForm1::build_toolbar()
{
    Panel1.set_size_request(-1, toolbar_height);
    Panel1.add_events(Gdk::POINTER_MOTION_MASK);
    adr.set_text("adr");
    adr.get_accessible()->set_name("Adresa");
    place(Panel1.area(), adr, 81, 9, 313, 21);
    for (const auto& [parts, look] : tool_buttons()) {
        HoverPanel& panel = this->*parts.panel;
        Picture& normal = this->*parts.normal;
        Picture& hover = this->*parts.hover;
        normal.set_picture(panel_picture(look.picture, look.stretched, look.width, look.height));
        hover.set_picture(panel_picture(look.hover_picture, look.stretched, look.width, look.height));
        if (look.normal_hint)
            normal.set_tooltip_text(look.normal_hint);
        hover.set_tooltip_text(look.hint);
        // Assistive technologies read the pictures by their hints.
        normal.get_accessible()->set_name(look.hint);
        hover.get_accessible()->set_name(look.hint);
        // The keyboard reaches each button once, on its normal picture; the
        // hover picture is the mouse's.
        normal.set_can_focus(true);
        panel.set_pictures(normal, hover);
        place(Panel1.area(), panel, look.left, look.top, look.width, look.height);
    }
    layout.pack_start(Panel1, Gtk::PACK_SHRINK);
}

void TForm1::connect_toolbar()
{
    adr.signal_key_press_event().connect(
        [this](GdkEventKey* event) {
            adrKeyPress(key_character(event));
            return false;  // the key goes on to the edit box as usual
        },
        false);
    // Before the box's own handling, which would put the text in among the old.
    adr.drag_dest_add_uri_targets();
    adr.signal_drag_data_received().connect(sigc::mem_fun(*this, &TForm1::adrDragDataReceived), false);
    for (const auto& [parts, look] : tool_buttons()) {
        (this->*parts.normal).signal_click().connect(sigc::mem_fun(*this, parts.click));
        (this->*parts.hover).signal_click().connect(sigc::mem_fun(*this, parts.click));
        (this->*parts.normal).signal_mouse_move().connect(sigc::mem_fun(*this, parts.mouse_move));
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
}

void TForm1::adrDragDataReceived(const Glib::RefPtr<Gdk::DragContext>& context, int, int,
                                 const Gtk::SelectionData& data, guint, guint time)
{
    // Text dragged within the box moves as the box moves it.
    if (Gtk::Widget::drag_get_source_widget(context) == &adr)
        return;
    const std::vector<Glib::ustring> uris = data.get_uris();
    Glib::ustring text = uris.empty() ? data.get_text() : uris.front();
    text = text.substr(0, text.find_first_of("\r\n"));
    if (text.empty())
        return;
    adr.set_text(text);
    g_signal_stop_emission_by_name(adr.gobj(), "drag-data-received");
    context->drag_finish(true, false, time);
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
    hide_hovers();
}

// In the toolbar's own order, which is not the table's.
void TForm1::hide_hovers()
{
    for (Picture* hover : {&forward_act, &back_act, &forward2_act, &back2_act, &home_act, &refa, &sta, &gogoa})
        hover->hide();
}
