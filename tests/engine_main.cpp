// Starts GTK for the engine's tests, in a home of their own: the engine keeps
// its cookies, storage and cache under the XDG folders, which are made fresh
// for each run, and no session bus is reached (the secret store then says it
// is not there).
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    std::string home = (std::filesystem::temp_directory_path() / "kormo-engine-XXXXXX").string();
    if (!mkdtemp(home.data()))
        return 1;
    setenv("HOME", home.c_str(), 1);
    for (const char* dir : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        setenv(dir, (home + "/" + dir).c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home + "/no-bus").c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    testing::InitGoogleTest(&argc, argv);
    Gtk::Main kit(nullptr, nullptr);
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(home);
    return result;
}
