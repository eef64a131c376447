#pragma once
// The engine's network process, watched for its end. It loads every page's
// data and runs the downloads, and holds what pages keep there (Blobs); when
// it dies the engine starts another for the next load, and says nothing:
// running downloads stay where they were, and a page that held too much goes
// on taking it again. Its memory is looked at while it runs, so that an end
// for memory can be told from a crash.
#include <sys/types.h>

#include <cstdint>
#include <optional>

#include <sigc++/sigc++.h>

#include "engine/memorylimit.h"
#include "platform/processwatch.h"

namespace webkit {

class NetworkWatch {
public:
    // Watches the network process from now on, when it runs and is not
    // watched yet. Cheap when it is.
    void look();

    // Ended(ForMemory): the process has ended; ForMemory when it ended for
    // holding more memory than a page's share.
    sigc::signal<void(bool)>& signal_ended() { return ended_; }

private:
    void measure();
    void on_ended();

    const unsigned limit_mib_ = memorylimit::web_process_limit_mib();
    std::optional<ProcessWatch> watch_;
    pid_t pid_ = 0;
    std::uint64_t resident_ = 0;
    bool looked_often_ = false;
    sigc::connection measuring_;
    sigc::signal<void(bool)> ended_;
};

}  // namespace webkit
