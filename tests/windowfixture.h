#pragma once
// The program's windows with recording web views, a throwaway settings file,
// the error reports collected, and real input events delivered through GTK.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>
#include <vector>

#include "tests/recordingview.h"

class WindowTest : public testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    RecordingView& view1() { return *views_.at(0); }
    RecordingView& view2() { return *views_.at(1); }

    // Shows the main window and waits until it is on screen.
    void show_main();
    // Runs the event loop until nothing is pending.
    static void pump();
    // Runs the event loop until the condition holds or about five seconds pass.
    static bool pump_until(const std::function<bool()>& condition);

    // Pointer and keyboard events, dispatched by GTK as if from the user.
    static void settle(Gtk::Widget& widget);
    static void click(Gtk::Widget& widget, guint button = 1);
    static void press(Gtk::Widget& widget, guint button);
    static void release(Gtk::Widget& widget, guint button);
    static void move_over(Gtk::Widget& widget);
    static void press_key(Gtk::Widget& focus, guint keyval);

    void write_settings(const std::string& content);
    std::string read_settings() const;
    bool settings_exist() const;

    // Runs the action once the next modal dialog is showing (from inside its loop).
    void when_modal(Gtk::Window& dialog, std::function<void()> action);

    std::string dir;
    std::string settings_path;
    std::vector<std::string> reports;

private:
    std::vector<RecordingView*> views_;
    sigc::connection report_handler_;
    std::vector<sigc::connection> modal_waits_;
};
