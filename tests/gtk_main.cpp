// Starts GTK before the tests run. The toolkit's settings the window tests
// need are set here, before GTK starts, so that window_test behaves the same
// however it is run (by ctest, by hand, under the sanitizers): core device
// events let synthesized pointer events reach the widgets, and without the
// accessibility bridge no test waits on an accessibility bus.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("GDK_CORE_DEVICE_EVENTS", "1", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    testing::InitGoogleTest(&argc, argv);
    Gtk::Main kit(nullptr, nullptr);
    return RUN_ALL_TESTS();
}
