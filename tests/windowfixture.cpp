/*
 * Builds each test's world and takes it down again: a fresh temporary folder holding the settings
 * file and the data folder, an exception handler that keeps the messages of std::exception errors
 * in reports, and the window set made with recording views. Tests run the GTK loop through pump
 * and pump_until, and send pointer and key events through gtk_main_do_event, so they reach widgets
 * as the user's would. ModalAnswer answers a dialog from a 5 ms timeout that fires inside the
 * dialog's own modal loop.
 */
#include "tests/windowfixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "app/windowset.h"
#include "web/web.h"

void WindowTest::SetUp()
{
    // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/kormo-window-XXXXXX";
    dir = mkdtemp(pattern);
    settings_path = dir + "/data.dat";
    // The handler rethrows the exception being handled so it can catch it as std::exception and
    // keep its text; tests can then expect reports to be empty.
    report_handler_ = Glib::add_exception_handler([this] {
        try {
            throw;
        } catch (const std::exception& e) {
            reports.push_back(e.what());
        }
    });
    create_windows();
}

void WindowTest::create_windows()
{
    // The factory below pushes each view as it is made, so view1 is the first view created and
    // view2 the second; after a restart the old pointers would point into destroyed windows.
    views_.clear();
    // The folder exists before the windows because the window set is given it by reference.
    folder_ = std::make_unique<DataFolder>(dir);
    CreateWindowSet(
        [this] {
            auto view = std::make_unique<RecordingView>();
            views_.push_back(view.get());
            return view;
        },
        settings_path, *folder_);
    // The start-up tick is tested on its own; elsewhere it must not run.
    Form1->Timer1.SetEnabled(false);
}

void WindowTest::restart()
{
    DestroyWindowSet();
    // As the program does when it ends: what was kept is written first.
    folder_->flush(std::chrono::seconds(30));
    // Pending events of the old windows run out before the new set is made on the same settings
    // file.
    folder_.reset();
    pump();
    create_windows();
}

void WindowTest::close_folder()
{
    folder_->close();
}

void WindowTest::TearDown()
{
    // The windows go before the folder they were given; the handler is disconnected only after the
    // last pump, so errors raised while tearing down still land in reports.
    DestroyWindowSet();
    folder_.reset();
    pump();
    report_handler_.disconnect();
    std::filesystem::remove_all(dir);
}

void WindowTest::read_site_answers()
{
    folder_->site_answers().open();
    ASSERT_TRUE(pump_until([this] { return folder_->site_answers().known(); }));
}

void WindowTest::show_main()
{
    Form1->show();
    // Both the window and the address box must be mapped; the pump after it lets the events that
    // mapping queued run.
    ASSERT_TRUE(pump_until([] { return Form1->get_mapped() && Form1->adr.get_mapped(); }));
    pump();
}

void WindowTest::pump()
{
    // iteration(false) never blocks, so this returns as soon as nothing is pending, even if a
    // timeout is due soon.
    while (Gtk::Main::events_pending())
        Gtk::Main::iteration(false);
}

bool WindowTest::pump_until(const std::function<bool()>& condition)
{
    // The deadline is on the monotonic clock. A condition already true returns at once without
    // running the loop; the 1 ms sleep keeps the wait from spinning while nothing is pending.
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

GdkWindow* WindowTest::input_window(Gtk::Widget& widget)
{
    const auto drawn_on = widget.get_window();
    if (!drawn_on)
        return nullptr;
    // A widget with its own window takes input there; otherwise its input window is a child of the
    // window it is drawn on, found by its user data pointing back at the widget. Hidden child
    // windows are skipped.
    if (widget.get_has_window())
        return drawn_on->gobj();
    for (GList* child = gdk_window_peek_children(drawn_on->gobj()); child; child = child->next) {
        gpointer owner = nullptr;
        gdk_window_get_user_data(GDK_WINDOW(child->data), &owner);
        if (owner == widget.gobj() && gdk_window_is_visible(GDK_WINDOW(child->data)))
            return GDK_WINDOW(child->data);
    }
    return nullptr;
}

namespace {
GdkEvent* pointer_event(GdkEventType type, GdkWindow* window)
{
    GdkEvent* event = gdk_event_new(type);
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    // gdk_event_free unrefs the event's window, so the window is referenced here to keep the
    // balance.
    reinterpret_cast<GdkEventAny*>(event)->window = GDK_WINDOW(g_object_ref(window));
    return event;
}

// Coordinates are relative to the window the event arrives on.
void button_at(GdkEventType type, GdkWindow* window, double x, double y, guint button)
{
    GdkEvent* event = pointer_event(type, window);
    event->button.x = x;
    event->button.y = y;
    event->button.button = button;
    event->button.time = GDK_CURRENT_TIME;
    gtk_main_do_event(event);
    gdk_event_free(event);
}

// A press or release in the middle of the widget's input window. A widget
// without one takes no clicks: the events would go to whatever lies under it.
void button_event(GdkEventType type, Gtk::Widget& widget, guint button)
{
    GdkWindow* window = WindowTest::input_window(widget);
    ASSERT_NE(window, nullptr) << "no input window of its own";
    // The point is the centre of the input window, e.g. an 80 by 24 window is pressed at 40, 12.
    button_at(type, window, gdk_window_get_width(window) / 2.0, gdk_window_get_height(window) / 2.0, button);
}
}  // namespace

void WindowTest::motion_at(GdkWindow* window, double x, double y)
{
    GdkEvent* event = pointer_event(GDK_MOTION_NOTIFY, window);
    event->motion.x = x;
    event->motion.y = y;
    event->motion.time = GDK_CURRENT_TIME;
    gtk_main_do_event(event);
    gdk_event_free(event);
    pump();
}

void WindowTest::click_at(GdkWindow* window, double x, double y, guint button)
{
    // Press and release go at the same point with no loop run between them; press and release
    // below exist to look in between.
    button_at(GDK_BUTTON_PRESS, window, x, y, button);
    button_at(GDK_BUTTON_RELEASE, window, x, y, button);
    pump();
}

void WindowTest::centre_in(Gtk::Widget& widget, GdkWindow* window, double& x, double& y)
{
    int left = 0, top = 0;
    gdk_window_get_position(window, &left, &top);
    const auto alloc = widget.get_allocation();
    // The widget's allocation is in its parent window's coordinates, so the input window's
    // position is subtracted: a widget at x 100 and 50 wide, over a window at left 90, gives x =
    // 100 + 25 - 90 = 35.
    x = alloc.get_x() + alloc.get_width() / 2.0 - left;
    y = alloc.get_y() + alloc.get_height() / 2.0 - top;
}

void WindowTest::press(Gtk::Widget& widget, guint button)
{
    settle(widget);
    // The press is not followed by pump, so its effects wait for the release's pump or the test's
    // own.
    button_event(GDK_BUTTON_PRESS, widget, button);
}

void WindowTest::release(Gtk::Widget& widget, guint button)
{
    button_event(GDK_BUTTON_RELEASE, widget, button);
    pump();
}

void WindowTest::click(Gtk::Widget& widget, guint button)
{
    press(widget, button);
    release(widget, button);
}

void WindowTest::move_over(Gtk::Widget& widget)
{
    settle(widget);
    // The pointer reaches a widget with no window of its own over its parent's.
    GdkWindow* window = input_window(widget);
    // The event goes to (1, 1) of the window, just inside its top left corner.
    motion_at(window ? window : widget.get_window()->gobj(), 1, 1);
}

void WindowTest::press_key(Gtk::Widget& focus, guint keyval, guint modifiers, guint on_key_of)
{
    focus.grab_focus();
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    auto* k = reinterpret_cast<GdkEventKey*>(event);
    // The event goes to the toplevel's window, from where GTK passes it to the widget that grabbed
    // the focus above.
    k->window = GDK_WINDOW(g_object_ref(focus.get_toplevel()->get_window()->gobj()));
    k->keyval = keyval;
    k->state = modifiers;
    k->time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    // The hardware keycode is that of the first key carrying on_key_of, or keyval itself; when the
    // keymap has none, the keycode keeps the value gdk_event_new gave it.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                          on_key_of ? on_key_of : keyval, &keys, &n) &&
        n > 0)
        k->hardware_keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    gtk_main_do_event(event);
    gdk_event_free(event);
    pump();
}

void WindowTest::write_settings(const std::string& content)
{
    // The file is truncated and written byte for byte, with no newline conversion.
    std::ofstream(settings_path, std::ios::binary) << content;
}

std::string WindowTest::read_settings() const
{
    // A file that is missing reads as an empty string; settings_exist tells the two apart.
    std::ifstream in(settings_path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool WindowTest::settings_exist() const
{
    return std::filesystem::exists(settings_path);
}

WindowTest::ModalAnswer::ModalAnswer(Form& dialog, std::function<void()> answer)
    : dialog_(dialog), answer_(std::move(answer))
{
    // The timeout keeps running as long as poll returns true, which every path does; only the
    // destructor stops it.
    poll_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &ModalAnswer::poll), 5);
}

WindowTest::ModalAnswer::~ModalAnswer()
{
    poll_.disconnect();
}

bool WindowTest::ModalAnswer::poll()
{
    // answer_ may run a nested loop (another modal dialog, say), in which this timeout fires
    // again; busy_ keeps it from answering twice.
    if (busy_)
        return true;
    if (!dialog_.IsModalShowing())
        return true;
    if (!dialog_.get_visible()) {
        // Hidden after the answer, yet the modal showing goes on.
        if (answered_) {
            left_open = true;
            dialog_.Close();
        }
        return true;
    }
    // A dialog in its modal loop but not yet on screen is answered on a later tick.
    if (!dialog_.get_mapped())
        return true;
    busy_ = true;
    ++shown;
    answer_();
    answered_ = true;
    // Still visible after the answer means the answer did not close it: it is noted in left_open
    // and closed so the modal loop ends.
    if (dialog_.get_visible()) {
        left_open = true;
        dialog_.Close();
    }
    busy_ = false;
    return true;
}
