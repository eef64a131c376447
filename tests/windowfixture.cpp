#include "tests/windowfixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/windowset.h"
#include "web/web.h"

void WindowTest::SetUp()
{
    char pattern[] = "/tmp/kormo-window-XXXXXX";
    dir = mkdtemp(pattern);
    settings_path = dir + "/data.dat";
    report_handler_ = Glib::add_exception_handler([this] {
        try {
            throw;
        } catch (const std::exception& e) {
            reports.push_back(e.what());
        }
    });
    CreateWindowSet(
        [this] {
            auto view = std::make_unique<RecordingView>();
            views_.push_back(view.get());
            return view;
        },
        settings_path);
    // The start-up tick is tested on its own; elsewhere it must not run.
    Form1->Timer1.SetEnabled(false);
}

void WindowTest::TearDown()
{
    for (auto& wait : modal_waits_)
        wait.disconnect();
    DestroyWindowSet();
    pump();
    report_handler_.disconnect();
    std::filesystem::remove_all(dir);
}

void WindowTest::show_main()
{
    Form1->show();
    ASSERT_TRUE(pump_until([] { return Form1->get_mapped() && Form1->adr.get_mapped(); }));
    pump();
}

void WindowTest::pump()
{
    while (Gtk::Main::events_pending())
        Gtk::Main::iteration(false);
}

bool WindowTest::pump_until(const std::function<bool()>& condition)
{
    const gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    while (!condition()) {
        if (g_get_monotonic_time() > end)
            return false;
        Gtk::Main::iteration(false);
        g_usleep(1000);
    }
    return true;
}

void WindowTest::settle(Gtk::Widget& widget)
{
    // A widget shown just now gets its place at the next layout pass.
    pump_until([&widget] { return widget.get_mapped() && widget.get_allocated_width() > 1; });
    pump();
}

namespace {
// The window the widget takes its input on: its own, or an input-only child
// of its parent's window (buttons, entries).
GdkWindow* input_window(Gtk::Widget& widget)
{
    GdkWindow* window = widget.get_window()->gobj();
    if (widget.get_has_window())
        return window;
    for (GList* c = gdk_window_peek_children(window); c; c = c->next) {
        gpointer owner = nullptr;
        gdk_window_get_user_data(GDK_WINDOW(c->data), &owner);
        if (owner == widget.gobj())
            return GDK_WINDOW(c->data);
    }
    return window;
}

GdkEvent* pointer_event(GdkEventType type, Gtk::Widget& widget)
{
    GdkWindow* window = input_window(widget);
    GdkEvent* event = gdk_event_new(type);
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    reinterpret_cast<GdkEventAny*>(event)->window = GDK_WINDOW(g_object_ref(window));
    return event;
}

void button_event(GdkEventType type, Gtk::Widget& widget, guint button)
{
    GdkEvent* event = pointer_event(type, widget);
    auto* b = reinterpret_cast<GdkEventButton*>(event);
    // Coordinates are relative to the window the event arrives on.
    GdkWindow* window = reinterpret_cast<GdkEventAny*>(event)->window;
    int x = gdk_window_get_width(window) / 2, y = gdk_window_get_height(window) / 2;
    if (window == widget.get_window()->gobj() && !widget.get_has_window()) {
        const auto alloc = widget.get_allocation();
        x = alloc.get_x() + alloc.get_width() / 2;
        y = alloc.get_y() + alloc.get_height() / 2;
    }
    b->x = x;
    b->y = y;
    b->button = button;
    b->time = GDK_CURRENT_TIME;
    gtk_main_do_event(event);
    gdk_event_free(event);
}
}  // namespace

void WindowTest::press(Gtk::Widget& widget, guint button)
{
    button_event(GDK_BUTTON_PRESS, widget, button);
}

void WindowTest::release(Gtk::Widget& widget, guint button)
{
    button_event(GDK_BUTTON_RELEASE, widget, button);
}

void WindowTest::click(Gtk::Widget& widget, guint button)
{
    settle(widget);
    press(widget, button);
    release(widget, button);
    pump();
}

void WindowTest::move_over(Gtk::Widget& widget)
{
    settle(widget);
    GdkEvent* event = pointer_event(GDK_MOTION_NOTIFY, widget);
    auto* m = reinterpret_cast<GdkEventMotion*>(event);
    m->x = 1;
    m->y = 1;
    m->time = GDK_CURRENT_TIME;
    gtk_main_do_event(event);
    gdk_event_free(event);
    pump();
}

void WindowTest::press_key(Gtk::Widget& focus, guint keyval)
{
    focus.grab_focus();
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    auto* k = reinterpret_cast<GdkEventKey*>(event);
    k->window = GDK_WINDOW(g_object_ref(focus.get_toplevel()->get_window()->gobj()));
    k->keyval = keyval;
    k->time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &n) && n > 0)
        k->hardware_keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    gtk_main_do_event(event);
    gdk_event_free(event);
    pump();
}

void WindowTest::write_settings(const std::string& content)
{
    std::ofstream(settings_path, std::ios::binary) << content;
}

std::string WindowTest::read_settings() const
{
    std::ifstream in(settings_path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool WindowTest::settings_exist() const
{
    return std::filesystem::exists(settings_path);
}

void WindowTest::when_modal(Gtk::Window& dialog, std::function<void()> action)
{
    auto pending = std::make_shared<std::function<void()>>(std::move(action));
    modal_waits_.push_back(Glib::signal_timeout().connect(
        [&dialog, pending] {
            if (!dialog.get_modal() || !dialog.get_mapped())
                return true;
            (*pending)();
            return false;
        },
        5));
}
