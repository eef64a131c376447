#pragma once
#include <glibmm.h>

// A timer firing every Interval milliseconds while Enabled. Its connection
// is a member, so it cannot outlive its window.
class Timer {
public:
    Timer(unsigned interval_ms, bool enabled);
    ~Timer();
    bool Enabled() const { return connection_.connected(); }
    void SetEnabled(bool on);
    sigc::signal<void()>& signal_timer() { return timer_; }

private:
    bool fire();
    unsigned interval_;
    sigc::connection connection_;
    sigc::signal<void()> timer_;
};
