#pragma once
// Helper processes the program started, found by the file they run and
// watched for their end: a process that dies takes with it whatever it was
// doing for the program, and says nothing of it.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <glibmm.h>

// The first process below this one (its children, theirs, and so on: a
// sandbox may stand between) started from a file of the name.
std::optional<pid_t> find_descendant(const std::string& name);

// The memory the process holds now (its resident set), or nothing when it
// has gone.
std::optional<std::uint64_t> resident_bytes(pid_t pid);

class ProcessWatch {
public:
    // Calls ended once, from the main loop, when the process has ended. A
    // process that cannot be watched (it has gone already) is not watched.
    ProcessWatch(pid_t pid, std::function<void()> ended);
    ~ProcessWatch();
    ProcessWatch(const ProcessWatch&) = delete;
    ProcessWatch& operator=(const ProcessWatch&) = delete;

    bool watching() const { return fd_ >= 0; }

private:
    bool on_ended();

    int fd_ = -1;
    std::function<void()> ended_;
    sigc::connection watch_;
};
