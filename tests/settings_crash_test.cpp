// The settings file survives a writer that dies at any moment and a disk
// that fills up: it is always the old file or the new one, never a mix.
#include "settingsfile/settings.h"

#include "settingsfile/error.h"
#include "tests/casename.h"
#include "tests/testfiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::string temp_base()
{
    const char* base = std::getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}




// ---------------------------------------------------------------------------
// A writer killed at random moments

struct Key {
    const char* name;
    std::array<std::string, 2> values;  // set A, set B
};

// Values of different lengths, so that a file cut short or a line written
// half over another cannot pass for either of them.
const std::array<Key, 4> keys = {{
    {"home_adress", {"http://a/" + std::string(300, 'a'), "http://b/"}},
    {"alphablend", {"1", "0"}},
    {"alphablendvalue", {"111", "37"}},
    {"FirstRunned", {"1", "0"}},
}};

// The file as the writer leaves it between two writes: the section and the
// four keys in their first order, each holding the value of set A or set B.
std::optional<std::array<int, 4>> parse_state(const std::string& text)
{
    std::array<int, 4> state{};
    std::string rest = text;
    const std::string header = "[Setting]\n";
    if (!rest.starts_with(header))
        return std::nullopt;
    rest.erase(0, header.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        bool matched = false;
        for (int set = 0; set < 2 && !matched; ++set) {
            const std::string line = std::string(keys[k].name) + "=" + keys[k].values[set] + "\n";
            if (rest.starts_with(line)) {
                rest.erase(0, line.size());
                state[k] = set;
                matched = true;
            }
        }
        if (!matched)
            return std::nullopt;
    }
    if (!rest.empty())
        return std::nullopt;
    return state;
}

std::string describe(const std::string& text)
{
    return text.size() > 400 ? text.substr(0, 400) + "... (" + std::to_string(text.size()) + " bytes)" : text;
}

// Writes the sets in turn, starting with the given one, key by key, for ever,
// and tells the parent through the pipe each time a write is complete. Any
// failure ends it with a non-zero status.
[[noreturn]] void run_writer(const std::string& file, int first_set, int progress_fd)
{
    try {
        TIniFile ini(file);
        for (int set = first_set;; set ^= 1) {
            for (const Key& key : keys) {
                ini.WriteString("Setting", key.name, key.values[set]);
                const char done = 'w';
                if (write(progress_fd, &done, 1) != 1)
                    _exit(3);
            }
        }
    } catch (...) {
        _exit(2);
    }
}

// How long a writer takes from its start to its first complete write on
// this machine, in microseconds (a build with sanitizers is many times
// slower than an optimised one). Its writes leave the file as it is.
long first_write_us(const std::string& file)
{
    std::vector<long> times;
    for (int i = 0; i < 5; ++i) {
        int progress[2];
        if (pipe2(progress, O_CLOEXEC) != 0)
            break;
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            close(progress[0]);
            run_writer(file, 0, progress[1]);
        }
        close(progress[1]);
        char done;
        const bool wrote = pid > 0 && read(progress[0], &done, 1) == 1;
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(progress[0]);
        if (wrote)
            times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
    }
    if (times.empty())
        return 0;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct KillCase {
    std::string name;
    std::function<std::string()> base;  // where the settings directory goes
    bool memory;                        // on a file system in memory
};

class KilledWriterTest : public ::testing::TestWithParam<KillCase> {};

TEST_P(KilledWriterTest, LeavesWholeFile)
{
    const KillCase& c = GetParam();
    const std::string base = c.base();
    struct statfs fs {};
    if (c.memory && (statfs(base.c_str(), &fs) != 0 || fs.f_type != TMPFS_MAGIC))
        GTEST_SKIP() << base << " is not a file system in memory";
    TempDir dir(base);
    const std::string file = dir.path() + "/data.dat";
    {
        TIniFile ini(file);
        for (const Key& key : keys)
            ini.WriteString("Setting", key.name, key.values[0]);
    }
    ASSERT_EQ(parse_state(read_file(file)), (std::array<int, 4>{0, 0, 0, 0}));

    constexpr int kills = 250;
    std::mt19937 random(std::random_device{}());
    // The kills fall anywhere from before the first write to a few writes
    // in, however fast this machine and this build write.
    const long longest_delay = std::max(3000L, 4 * first_write_us(file));
    std::uniform_int_distribution<long> delay_us(0, longest_delay);

    long completed_writes = 0;
    bool set_b_seen = false;
    int whole_sets = 0, mixed_sets = 0, kills_leaving_temporary = 0;
    // Temporary files the writers timed above may have left.
    std::size_t temporaries = list_dir(dir.path()).size() - 1;
    std::array<int, 4> previous{0, 0, 0, 0};

    for (int round = 0; round < kills; ++round) {
        int progress[2];
        ASSERT_EQ(pipe2(progress, O_CLOEXEC), 0);
        const pid_t pid = fork();
        ASSERT_NE(pid, -1);
        if (pid == 0) {
            close(progress[0]);
            // A set left half written is finished first, so the keys always
            // change in the order they are written.
            run_writer(file, 1 - previous[3], progress[1]);
        }
        close(progress[1]);
        // Every other writer is killed only after a write of its own is
        // complete, however busy the machine, so that kills land past a
        // whole write as well as inside the first.
        if (round % 2 == 1) {
            char done;
            ASSERT_EQ(read(progress[0], &done, 1), 1) << "the writer ended before its first write, round " << round;
            ++completed_writes;
        }
        usleep(static_cast<useconds_t>(delay_us(random)));
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer ended on its own with status " << status << " in round " << round;

        char buf[4096];
        for (ssize_t n; (n = read(progress[0], buf, sizeof buf)) > 0;)
            completed_writes += n;
        close(progress[0]);

        const std::string text = read_file(file);
        const std::optional<std::array<int, 4>> state = parse_state(text);
        ASSERT_TRUE(state) << "round " << round << " left the settings file as:\n" << describe(text);

        // Reading through the program's own rules gives the same values.
        TIniFile ini(file);
        for (std::size_t k = 0; k < keys.size(); ++k)
            EXPECT_EQ(ini.ReadString("Setting", keys[k].name, "missing"), keys[k].values[(*state)[k]])
                << keys[k].name << " in round " << round;

        // The writer runs through the keys in order, so a file caught between
        // two sets holds the new set's first keys and the old set's last ones.
        const bool whole = std::count(state->begin(), state->end(), (*state)[0]) == 4;
        whole ? ++whole_sets : ++mixed_sets;
        if (!whole) {
            const auto first_old = std::find(state->begin(), state->end(), 1 - (*state)[0]);
            EXPECT_TRUE(std::all_of(first_old, state->end(), [&](int s) { return s != (*state)[0]; }))
                << "the keys were not replaced in the order they were written, round " << round;
        }
        previous = *state;
        set_b_seen = set_b_seen || std::count(state->begin(), state->end(), 1) > 0;

        // A writer killed between creating its temporary file and renaming it
        // leaves that one file; it never leaves more, and never touches the
        // settings file's name with a partial one.
        std::size_t now = 0;
        for (const std::string& name : list_dir(dir.path())) {
            if (name == "data.dat")
                continue;
            EXPECT_TRUE(name.starts_with(".data.dat.")) << "unexpected file " << name;
            ++now;
        }
        ASSERT_LE(now, temporaries + 1) << "one killed writer left several temporary files, round " << round;
        if (now > temporaries)
            ++kills_leaving_temporary;
        temporaries = now;
    }

    // Half the writers completed a write before their kill, so the second
    // set must have reached the file.
    EXPECT_GE(completed_writes, kills / 2);
    EXPECT_TRUE(set_b_seen) << "set B never reached the file";

    std::cout << "[ figures  ] " << kills << " kills, " << completed_writes << " complete writes; the file held "
              << whole_sets << " times a whole set and " << mixed_sets << " times a set partly replaced; "
              << kills_leaving_temporary << " kills left a temporary file behind (" << temporaries
              << " in the directory at the end)\n";
    RecordProperty("kills", kills);
    RecordProperty("complete_writes", static_cast<int>(completed_writes));
    RecordProperty("stale_temporaries", static_cast<int>(temporaries));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, KilledWriterTest,
    ::testing::ValuesIn(std::vector<KillCase>{
        // Writes are quick, so the kills land in every step of one: reading
        // the old file, the temporary file half written, the rename.
        {"memory", [] { return std::string("/dev/shm"); }, true},
        // Most kills land while the new contents go to the disk.
        {"temp_dir", temp_base, false},
    }),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// A full disk


// Writes to the file until the file system refuses more, then gives back the
// room asked for.
void fill(const std::string& path, std::size_t room)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    std::size_t total = 0;
    const std::string block(512, 'f');
    for (;;) {
        const ssize_t n = write(fd, block.data(), block.size());
        if (n <= 0)
            break;
        total += static_cast<std::size_t>(n);
    }
    const int saved = errno;
    if (room > 0 && ftruncate(fd, static_cast<off_t>(total > room ? total - room : 0)) != 0) {
        close(fd);
        throw std::runtime_error("cannot shrink " + path);
    }
    close(fd);
    if (saved != ENOSPC)
        throw std::runtime_error("filling " + path + " stopped with " + std::strerror(saved));
}

struct FullDiskCase {
    std::string name;
    std::string options;     // of the tmpfs
    std::size_t room;        // bytes left free after filling, 0 for none
    bool fill_inodes;        // use up the file system's inodes as well
    std::string value;       // written to home_adress
};

class FullDiskTest : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDiskTest, WriteFailsAndOldFileStaysWhole)
{
    const FullDiskCase& c = GetParam();
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root; the write failure itself is also "
                        "covered by SettingsTest.FileSizeLimitLeavesOldFile";
    TempDir dir;
    const std::string mnt = dir.path() + "/small";
    ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
    if (mount("tmpfs", mnt.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, c.options.c_str()) != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno)
                     << "); the write failure is covered by SettingsTest.FileSizeLimitLeavesOldFile";
    Mount mounted(mnt);

    const std::string file = mnt + "/data.dat";
    TIniFile ini(file);
    ini.WriteString("Setting", "home_adress", "blank");
    ini.WriteString("Setting", "alphablend", "1");
    const std::string old = read_file(file);
    ASSERT_EQ(old, "[Setting]\nhome_adress=blank\nalphablend=1\n");

    std::vector<std::string> fillers{mnt + "/filler"};
    fill(fillers[0], c.room);
    if (c.fill_inodes) {
        for (int i = 0;; ++i) {
            const std::string name = mnt + "/i" + std::to_string(i);
            const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) {
                ASSERT_EQ(errno, ENOSPC) << std::strerror(errno);
                break;
            }
            close(fd);
            fillers.push_back(name);
        }
    }

    try {
        ini.WriteString("Setting", "home_adress", c.value);
        ADD_FAILURE() << "the write to a full file system was not refused";
    } catch (const PlatformError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + file);
    }
    EXPECT_EQ(read_file(file), old);
    EXPECT_EQ(ini.ReadString("Setting", "home_adress", "missing"), "blank");
    std::vector<std::string> left = list_dir(mnt);
    std::erase_if(left, [&](const std::string& name) {
        return std::find(fillers.begin(), fillers.end(), mnt + "/" + name) != fillers.end();
    });
    EXPECT_EQ(left, std::vector<std::string>{"data.dat"}) << "the failed write left a temporary file";

    // With room again the same write goes through: it was the space that was
    // missing, nothing else.
    for (const std::string& filler : fillers)
        ASSERT_EQ(unlink(filler.c_str()), 0);
    ini.WriteString("Setting", "home_adress", c.value);
    const std::string written = read_file(file);
    EXPECT_TRUE(written == "[Setting]\nhome_adress=" + c.value + "\nalphablend=1\n")
        << "the write with room again gave:\n" << describe(written);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, FullDiskTest,
    ::testing::ValuesIn(std::vector<FullDiskCase>{
        {"no_block_free", "size=64k,mode=0755", 0, false, "www.seznam.cz"},
        // The first part of the new contents fits, the rest does not.
        {"value_larger_than_free_space", "size=64k,mode=0755", 4096, false, std::string(12000, 'v')},
        // Space for the contents, but no inode left for the temporary file.
        {"no_inode_free", "size=64k,nr_inodes=16,mode=0755", 4096, true, "www.seznam.cz"},
    }),
    [](const auto& info) { return info.param.name; });

}  // namespace
