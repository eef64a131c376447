// Starts GTK before the tests run. Core device events let synthesized
// pointer events reach the widgets.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("GDK_CORE_DEVICE_EVENTS", "1", 1);
    testing::InitGoogleTest(&argc, argv);
    Gtk::Main kit(nullptr, nullptr);
    return RUN_ALL_TESTS();
}
