// Helper processes found below the program by the file they run, and their
// end noticed from the main loop.
#include "platform/processwatch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A shell that runs sleep as its child, so that the sleep is a grandchild.
pid_t start_shell_with_sleep()
{
    const pid_t shell = fork();
    if (shell == 0) {
        execl("/bin/sh", "sh", "-c", "sleep 60; :", static_cast<char*>(nullptr));
        _exit(127);
    }
    return shell;
}

TEST(ProcessWatch, FindsAGrandchildByItsFileAndTellsWhenItEnds)
{
    EXPECT_EQ(find_descendant("sleep"), std::nullopt);
    const pid_t shell = start_shell_with_sleep();
    ASSERT_GT(shell, 0);
    std::optional<pid_t> sleep;
    for (int i = 0; i < 500 && !sleep; ++i) {
        sleep = find_descendant("sleep");
        if (!sleep)
            usleep(10000);
    }
    ASSERT_TRUE(sleep) << "no sleep below the test";
    EXPECT_NE(*sleep, shell);
    EXPECT_EQ(find_descendant("no such program"), std::nullopt);

    auto loop = Glib::MainLoop::create();
    int ended = 0;
    ProcessWatch watch(*sleep, [&] {
        ++ended;
        loop->quit();
    });
    ASSERT_TRUE(watch.watching());
    Glib::signal_idle().connect_once([&] { kill(*sleep, SIGKILL); });
    // A test that hangs is a failure too: the loop is ended in any case.
    auto timeout = Glib::signal_timeout().connect_seconds([&] { loop->quit(); return false; }, 20);
    loop->run();
    timeout.disconnect();
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(watch.watching());
    waitpid(shell, nullptr, 0);
}

}  // namespace
