#include "platform/processwatch.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Parent of each process /proc shows, and its children.
std::multimap<pid_t, pid_t> children_by_parent()
{
    std::multimap<pid_t, pid_t> children;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string id = entry.path().filename();
        if (id.empty() || !std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isdigit(c); }))
            continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        // The name in parentheses may hold anything; the fields after it don't.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        if (fields >> state >> parent)
            children.emplace(parent, static_cast<pid_t>(std::stol(id)));
    }
    return children;
}

// The file the process was started from, without its folder.
std::string started_from(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string argv0;
    std::getline(in, argv0, '\0');
    return std::filesystem::path(argv0).filename();
}

}  // namespace

std::optional<pid_t> find_descendant(const std::string& name)
{
    const auto children = children_by_parent();
    std::deque<pid_t> todo{getpid()};
    while (!todo.empty()) {
        const auto [first, last] = children.equal_range(todo.front());
        todo.pop_front();
        for (auto it = first; it != last; ++it) {
            if (started_from(it->second) == name)
                return it->second;
            todo.push_back(it->second);
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> resident_bytes(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/statm");
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    if (!(in >> size >> resident))
        return std::nullopt;
    return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGE_SIZE));
}

ProcessWatch::ProcessWatch(pid_t pid, std::function<void()> ended) : ended_(std::move(ended))
{
    // The C library's own wrapper is not declared for C++ everywhere.
    fd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd_ >= 0)
        watch_ = Glib::signal_io().connect(sigc::hide(sigc::mem_fun(*this, &ProcessWatch::on_ended)), fd_,
                                           Glib::IO_IN | Glib::IO_HUP | Glib::IO_ERR);
}

ProcessWatch::~ProcessWatch()
{
    watch_.disconnect();
    if (fd_ >= 0)
        close(fd_);
}

// The owner may end the watch in ended: nothing of it is used after.
bool ProcessWatch::on_ended()
{
    close(fd_);
    fd_ = -1;
    const std::function<void()> ended = std::move(ended_);
    ended();
    return false;
}
