#include "engine/webkit/networkwatch.h"

#include <glibmm.h>

namespace webkit {

namespace {

// Its memory is looked at every second, and five times a second once it
// holds a quarter of its limit: the engine ends it within a second of
// passing the limit.
constexpr unsigned calm_ms = 1000;
constexpr unsigned close_ms = 200;

}  // namespace

void NetworkWatch::look()
{
    if (watch_ && watch_->watching())
        return;
    watch_.reset();
    const auto pid = find_descendant("WebKitNetworkProcess");
    if (!pid)
        return;
    pid_ = *pid;
    resident_ = 0;
    watch_.emplace(pid_, [this] { on_ended(); });
    looked_often_ = true;  // taken down to the calm pace by the first look
    measure();
}

void NetworkWatch::measure()
{
    // An ended process, not yet seen to end, holds nothing: its last
    // reading is the one that counts.
    if (const auto resident = resident_bytes(pid_); resident && *resident > 0)
        resident_ = *resident;
    const bool often = resident_ >= (std::uint64_t{limit_mib_} << 20) / 4;
    if (often == looked_often_ && measuring_.connected())
        return;
    looked_often_ = often;
    measuring_.disconnect();
    measuring_ = Glib::signal_timeout().connect(
        [this] {
            measure();
            return true;
        },
        often ? close_ms : calm_ms);
}

void NetworkWatch::on_ended()
{
    measuring_.disconnect();
    watch_.reset();
    ended_.emit(memorylimit::ended_for_memory(resident_, limit_mib_));
}

}  // namespace webkit
