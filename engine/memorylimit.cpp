#include "engine/memorylimit.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace memorylimit {

namespace {

// The first number in the file; nothing for "max", an empty or a missing file.
std::optional<std::uint64_t> read_number(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string text;
    if (!(in >> text))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The smallest limit in the file name from the group's folder up to the root.
std::optional<std::uint64_t> smallest_on_the_way_up(const std::filesystem::path& root, const std::string& group,
                                                    const char* file)
{
    // v1 reports "no limit" as the largest page-aligned 63-bit number.
    constexpr std::uint64_t unlimited = std::uint64_t{1} << 62;
    std::optional<std::uint64_t> smallest;
    std::filesystem::path group_dir = std::filesystem::path(group).relative_path();
    while (true) {
        if (auto limit = read_number(root / group_dir / file); limit && *limit < unlimited)
            smallest = std::min(smallest.value_or(*limit), *limit);
        if (group_dir.empty())
            break;
        group_dir = group_dir.parent_path();
    }
    return smallest;
}

}  // namespace

std::optional<std::uint64_t> cgroup_limit(const std::string& proc_self_cgroup, const std::string& cgroup_root)
{
    const std::filesystem::path root(cgroup_root);
    std::istringstream lines(proc_self_cgroup);
    std::string line;
    std::optional<std::uint64_t> smallest;
    auto take = [&smallest](std::optional<std::uint64_t> limit) {
        if (limit)
            smallest = std::min(smallest.value_or(*limit), *limit);
    };
    // Lines read "id:controllers:path"; the path may itself hold colons.
    while (std::getline(lines, line)) {
        const auto first = line.find(':');
        const auto second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string group = line.substr(second + 1);
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            // v2: mounted on the root itself, or beside the v1 ones as "unified".
            for (const char* where : {"", "unified"})
                if (std::filesystem::exists(root / where / "cgroup.controllers"))
                    take(smallest_on_the_way_up(root / where, group, "memory.max"));
        } else {
            std::istringstream names(controllers);
            std::string name;
            while (std::getline(names, name, ','))
                if (name == "memory")
                    take(smallest_on_the_way_up(root / "memory", group, "memory.limit_in_bytes"));
        }
    }
    return smallest;
}

unsigned web_process_limit_mib(std::uint64_t ram_bytes, std::optional<std::uint64_t> cgroup_bytes)
{
    const std::uint64_t usable = cgroup_bytes ? std::min(ram_bytes, *cgroup_bytes) : ram_bytes;
    const std::uint64_t mib = usable / 3 / (1024 * 1024);
    // Below this a page of today's web cannot even start; the engine's own
    // thresholds would keep such a process collecting garbage without end.
    constexpr std::uint64_t floor_mib = 128;
    return static_cast<unsigned>(std::clamp<std::uint64_t>(mib, floor_mib, 0xFFFFFFFFu));
}

bool ended_for_memory(std::uint64_t last_resident_bytes, unsigned limit_mib)
{
    return last_resident_bytes >= (std::uint64_t{limit_mib} << 20) / 2;
}

unsigned web_process_limit_mib()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    const std::uint64_t ram = pages > 0 && page_size > 0
                                  ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size)
                                  : std::uint64_t{1} << 32;
    std::ifstream in("/proc/self/cgroup");
    std::stringstream text;
    text << in.rdbuf();
    return web_process_limit_mib(ram, cgroup_limit(text.str(), "/sys/fs/cgroup"));
}

}  // namespace memorylimit
