/*
 * Emits signal_timer from a repeating Glib timeout; the stored connection alone tells whether the
 * timer runs.
 */
#include "platform/controls/timer.h"

Timer::Timer(unsigned interval_ms, bool enabled) : interval_(interval_ms)
{
    SetEnabled(enabled);
}

Timer::~Timer()
{
    connection_.disconnect();
}

void Timer::SetEnabled(bool on)
{
    if (on == Enabled())
        return;
    if (on)
        connection_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &Timer::fire), interval_);
    else
        connection_.disconnect();
}

bool Timer::fire()
{
    timer_.emit();
    // A handler that disabled the timer ends the timeout here.
    return connection_.connected();
}
