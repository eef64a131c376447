// The share of memory a page's web process may use.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/memorylimit.h"
#include "tests/casename.h"
#include "testfiles.h"

namespace {

// Byte counts, as both memorylimit functions take them.
constexpr std::uint64_t MiB = 1024 * 1024;
constexpr std::uint64_t GiB = 1024 * MiB;

// ram and cgroup are in bytes, cgroup empty when there is no group limit; the expected limit is in
// MiB.
struct LimitCase {
    const char* what;
    std::uint64_t ram;
    std::optional<std::uint64_t> cgroup;
    unsigned expected_mib;
};

class WebProcessLimit : public testing::TestWithParam<LimitCase> {};

// Rows worked through: 12 GiB / 3 is 4096 MiB; a 3 GiB group under 12 GiB RAM gives 1024; a 48 GiB
// group over 6 GiB RAM leaves the RAM, so 2048; 96 MiB / 3 is 32 MiB, raised to the 128 MiB floor;
// 2^60 bytes / 3 is about 2^40 / 3 MiB, past 32 bits, so the result stops at 0xFFFFFFFF.
TEST_P(WebProcessLimit, Table)
{
    EXPECT_EQ(memorylimit::web_process_limit_mib(GetParam().ram, GetParam().cgroup), GetParam().expected_mib)
        << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Shares, WebProcessLimit,
    testing::Values(LimitCase{"a third of the RAM", 12 * GiB, std::nullopt, 4096},
                    LimitCase{"a third of a smaller group limit", 12 * GiB, 3 * GiB, 1024},
                    LimitCase{"a group limit above the RAM counts for nothing", 6 * GiB, 48 * GiB, 2048},
                    LimitCase{"never below a page's bare needs", 12 * GiB, 96 * MiB, 128},
                    LimitCase{"a huge machine does not wrap around", std::uint64_t{1} << 60, std::nullopt,
                              0xFFFFFFFFu}));

// A fake /sys/fs/cgroup with the files that count.
class CgroupTree : public testing::Test {
protected:
    // Writes a file under the temporary root, making its folders first.
    void put(const std::string& relative, const std::string& contents)
    {
        const std::filesystem::path file = std::filesystem::path(dir.path()) / relative;
        std::filesystem::create_directories(file.parent_path());
        write_file(file.string(), contents);
    }
    // Hands the text of /proc/self/cgroup and the fake root to cgroup_limit.
    std::optional<std::uint64_t> limit(const std::string& proc_self_cgroup)
    {
        return memorylimit::cgroup_limit(proc_self_cgroup, dir.path());
    }
    TempDir dir;
};

// cgroup.controllers at the root marks v2. Of the memory.max files from browser up to user.slice,
// "max" counts as no limit and the smallest number wins: 2 GiB, then 1 GiB once user.slice has its
// own. The root group gives none.
TEST_F(CgroupTree, V2TakesTheSmallestLimitFromTheGroupUpToTheRoot)
{
    put("cgroup.controllers", "cpu memory\n");
    put("user.slice/memory.max", "max\n");
    put("user.slice/app/memory.max", "2147483648\n");
    put("user.slice/app/browser/memory.max", "max\n");
    EXPECT_EQ(limit("0::/user.slice/app/browser\n"), 2 * GiB);
    put("user.slice/memory.max", "1073741824\n");
    EXPECT_EQ(limit("0::/user.slice/app/browser\n"), 1 * GiB);
    EXPECT_EQ(limit("0::/\n"), std::nullopt);
}

// Only the line naming the memory controller picks the folder, under memory/; the file under cpu/
// is never read. The parents' no-limit value leaves 512 MiB from k:1, and /jobs alone gives none.
TEST_F(CgroupTree, V1ReadsTheMemoryControllersGroupAndIgnoresItsNoLimitValue)
{
    put("memory/memory.limit_in_bytes", "9223372036854771712\n");
    put("memory/jobs/memory.limit_in_bytes", "9223372036854771712\n");
    put("memory/jobs/k:1/memory.limit_in_bytes", "536870912\n");
    put("cpu/jobs/k:1/memory.limit_in_bytes", "1024\n");
    const std::string cgroup = "9:name=systemd:/\n4:memory:/jobs/k:1\n3:cpu,cpuacct:/jobs/k:1\n0::/\n";
    EXPECT_EQ(limit(cgroup), 512 * MiB);
    EXPECT_EQ(limit("4:memory:/jobs\n"), std::nullopt);
}

// cgroup.controllers under unified/, even empty, makes it v2 there. Unparsable memory.max, an
// empty cgroup text or a line with no colons gives none, not zero.
TEST_F(CgroupTree, HybridV2BesideV1AndUnreadableFilesGiveNoLimit)
{
    put("unified/cgroup.controllers", "");
    put("unified/a/memory.max", "3221225472\n");
    EXPECT_EQ(limit("0::/a\n"), 3 * GiB);
    put("unified/a/memory.max", "garbage\n");
    EXPECT_EQ(limit("0::/a\n"), std::nullopt);
    EXPECT_EQ(limit(""), std::nullopt);
    EXPECT_EQ(limit("no colons here\n"), std::nullopt);
}

}  // namespace
