#pragma once
// How much memory a page's web process may use before the engine ends it.
#include <cstdint>
#include <optional>
#include <string>

namespace memorylimit {

// The memory limit of the control group the process runs in, from the text
// of /proc/self/cgroup and the folder the cgroup file systems are mounted on:
// the smallest limit on the way from the process's group up to the root
// (cgroup v2 memory.max, or v1 memory.limit_in_bytes), or nothing when no
// group sets one.
std::optional<std::uint64_t> cgroup_limit(const std::string& proc_self_cgroup, const std::string& cgroup_root);

// The limit for one web process, in MiB: a third of the memory the program
// may use (the machine's RAM, or its control group's limit when smaller), so
// that the two tabs' pages together still leave room for the program itself
// and the rest of the desktop.
unsigned web_process_limit_mib(std::uint64_t ram_bytes, std::optional<std::uint64_t> cgroup_bytes);

// The same for the running process, from the system's own figures.
unsigned web_process_limit_mib();

// Whether a process of the engine that ended, last seen holding the bytes,
// ended for memory. The engine ends a process once it holds more than the
// limit (as the kernel does, at its own limit, without a word either); one
// that held less than half of it when last looked at, a moment before it
// ended, ended otherwise.
bool ended_for_memory(std::uint64_t last_resident_bytes, unsigned limit_mib);

}  // namespace memorylimit
