#pragma once
// The program's windows with recording web views, a throwaway settings file,
// the error reports collected, and real input events delivered through GTK.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/form.h"
#include "tests/casename.h"
#include "engine/datafolder.h"
#include "tests/recordingview.h"

class WindowTest : public testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    RecordingView& view1() { return *views_.at(0); }
    RecordingView& view2() { return *views_.at(1); }

    // Destroys the windows and creates them afresh on the same settings file,
    // as the program's next run would.
    void restart();
    // As the program ends by Konec or the window's close, before the
    // windows go: the data folder is closed.
    void close_folder();

    // Shows the main window and waits until it is on screen.
    void show_main();
    // The data folder of this run.
    DataFolder& folder() { return *folder_; }
    // Reads the answers remembered for sites and waits until they are known,
    // as they are a moment after the program's home page has loaded.
    void read_site_answers();

    // Runs the event loop until nothing is pending.
    static void pump();
    // Runs the event loop until the condition holds or about five seconds pass.
    static bool pump_until(const std::function<bool()>& condition);

    // Pointer and keyboard events, dispatched by GTK as if from the user.
    // Waits until a widget just shown has its place on screen.
    static void settle(Gtk::Widget& widget);
    // A press and a release in the middle of the widget.
    static void click(Gtk::Widget& widget, guint button = 1);
    // The press, once the widget has its place; the release, followed by the
    // event loop, so that the press's effects can be seen in between.
    static void press(Gtk::Widget& widget, guint button = 1);
    static void release(Gtk::Widget& widget, guint button = 1);
    // The pointer moved onto the widget.
    static void move_over(Gtk::Widget& widget);
    // A key pressed (with the modifiers held) while the widget has the focus.
    // With on_key_of, the key pressed is the one that carries on_key_of in
    // the X server's layout, as if another layout gave keyval on it.
    static void press_key(Gtk::Widget& focus, guint keyval, guint modifiers = 0, guint on_key_of = 0);

    // The window a widget takes pointer input on: its own, or for a widget
    // drawn on its parent's window (buttons, check boxes, the address box, the
    // tabs) the input window it puts over its active area while shown. Null
    // for a widget with neither, or not yet realized.
    static GdkWindow* input_window(Gtk::Widget& widget);
    // Pointer events at a place of a given window, followed by the event loop.
    static void motion_at(GdkWindow* window, double x, double y);
    static void click_at(GdkWindow* window, double x, double y, guint button = 1);
    // The centre of a windowless widget in the coordinates of a window lying
    // on the same parent window (such as another widget's input window).
    static void centre_in(Gtk::Widget& widget, GdkWindow* window, double& x, double& y);

    void write_settings(const std::string& content);
    std::string read_settings() const;
    bool settings_exist() const;

    // Answers a dialog each time it shows modally (from inside its modal
    // loop), and counts the showings. A dialog that stays open after the
    // answer (still showing, or hidden with its modal loop still running) is
    // noted and closed, so a wrong answer or an unexpected dialog fails the
    // test instead of hanging it. Stops answering when destroyed.
    class ModalAnswer {
    public:
        ModalAnswer(Form& dialog, std::function<void()> answer);
        ~ModalAnswer();
        ModalAnswer(const ModalAnswer&) = delete;
        ModalAnswer& operator=(const ModalAnswer&) = delete;

        int shown = 0;
        bool left_open = false;

    private:
        bool poll();

        Form& dialog_;
        std::function<void()> answer_;
        sigc::connection poll_;
        bool busy_ = false;
        bool answered_ = false;
    };

    std::string dir;
    std::string settings_path;
    std::vector<std::string> reports;

private:
    void create_windows();

    std::vector<RecordingView*> views_;
    // The window's data folder (its history and the rest), in the test's
    // folder; a restart is a new one.
    std::unique_ptr<DataFolder> folder_;
    sigc::connection report_handler_;
};
