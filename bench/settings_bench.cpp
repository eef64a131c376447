// Settings file benchmark: what the start-up reads and one save cost on an
// empty settings file and on large ones.
//
//     build/bench/settings_bench [--dir DIR] [--runs N] [--sizes 16,64]
//
// For each file it prints the median time and peak RSS of the start-up reads
// (the four settings the start-up tick reads) and of one write (a new home
// page). Every step runs in a process of its own, forked from this small one,
// so its peak RSS is that of the settings code (about 3 MiB is the process
// itself); its address space is capped at 8 GiB so that code that grows
// without bound fails there instead of taking the machine with it.
// The files go to DIR (default $TMPDIR or /tmp): a write syncs the file, so
// the write time includes the disk's.
#include "settingsfile/settingkeys.h"
#include "settingsfile/settings.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr std::size_t mib = 1024 * 1024;
constexpr rlim_t address_space_cap = rlim_t(8) * 1024 * mib;

struct Result {
    bool ok = false;
    const char* failure = "";
    double ms = 0;
    long peak_rss_kib = 0;
};

// The settings the start-up tick reads, in its order.
void startup_reads(const TIniFile& ini)
{
    namespace k = settingkeys;
    volatile std::size_t sink = 0;
    sink = sink + ini.ReadString(k::section, k::home, k::home_default).size();
    sink = sink + ini.ReadString(k::section, k::alphablend, k::alphablend_default).size();
    sink = sink + static_cast<std::size_t>(ini.ReadInteger(k::section, k::alphablendvalue, k::alphablendvalue_default));
    sink = sink + ini.ReadString(k::section, k::first_run, k::first_run_default).size();
}

double ms_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One step (the start-up reads, or one write) in a process of its own; the
// time comes back through a pipe.
Result run_once(const std::string& path, bool write_step)
{
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return {false, "pipe failed"};
    const pid_t pid = fork();
    if (pid < 0)
        return {false, "fork failed"};
    if (pid == 0) {
        close(pipefd[0]);
        const rlimit cap{address_space_cap, address_space_cap};
        setrlimit(RLIMIT_AS, &cap);
        double ms = 0;
        int code = 0;
        try {
            TIniFile ini(path);
            const auto start = std::chrono::steady_clock::now();
            if (write_step)
                ini.WriteString(settingkeys::section, settingkeys::home, "http://127.0.0.1/");
            else
                startup_reads(ini);
            ms = ms_since(start);
        } catch (const std::bad_alloc&) {
            code = 2;
        } catch (...) {
            code = 3;
        }
        if (write(pipefd[1], &ms, sizeof ms) != sizeof ms)
            code = 4;
        _exit(code);
    }
    close(pipefd[1]);
    double ms = 0;
    const bool got = read(pipefd[0], &ms, sizeof ms) == sizeof ms;
    close(pipefd[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return {false, "wait failed"};
    Result r;
    r.peak_rss_kib = usage.ru_maxrss;
    if (!WIFEXITED(status))
        r.failure = "killed";
    else if (WEXITSTATUS(status) == 2)
        r.failure = "out of memory";
    else if (WEXITSTATUS(status) != 0 || !got)
        r.failure = "failed";
    else {
        r.ok = true;
        r.ms = ms;
    }
    return r;
}

struct Case {
    std::string name;
    std::size_t size;  // bytes before the section
    std::string line;  // repeated to fill them
};

void make_file(const std::string& path, const Case& c)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string block;
    if (!c.line.empty()) {
        while (block.size() < mib)
            block += c.line;
        for (std::size_t written = 0; written < c.size; written += block.size())
            out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), c.size - written)));
    }
    // The settings come last, so a reader has to go through everything
    // before it finds them.
    out << "\n[Setting]\nhome_adress=blank\nalphablend=0\nalphablendvalue=220\nFirstRunned=1\n";
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    int runs = 3;
    std::vector<std::size_t> sizes{16, 64};
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--dir")
            base = argv[i + 1];
        else if (opt == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (opt == "--sizes") {
            sizes.clear();
            for (const char* p = argv[i + 1]; *p;) {
                sizes.push_back(std::strtoul(p, nullptr, 10));
                p = std::strchr(p, ',') ? std::strchr(p, ',') + 1 : p + std::strlen(p);
            }
        } else {
            std::fprintf(stderr, "usage: %s [--dir DIR] [--runs N] [--sizes 16,64]\n", argv[0]);
            return 2;
        }
    }

    std::string dir = base + "/kormo-settings-bench-XXXXXX";
    if (!mkdtemp(dir.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string path = dir + "/data.dat";

    std::vector<Case> cases{{"empty settings", 0, ""}};
    for (const std::size_t s : sizes) {
        cases.push_back({std::to_string(s) + " MiB of line breaks", s * mib, "\n"});
        cases.push_back({std::to_string(s) + " MiB of junk lines", s * mib, "; junk line of some forty bytes, ok\n"});
        cases.push_back({std::to_string(s) + " MiB in one line", s * mib, "x"});
    }

    std::printf("%-26s %12s %12s %12s %12s\n", "file", "reads (ms)", "reads (MiB)", "write (ms)", "write (MiB)");
    for (const Case& c : cases) {
        std::printf("%-26s", c.name.c_str());
        for (const bool write_step : {false, true}) {
            std::vector<double> times, rss;
            const char* failure = nullptr;
            for (int r = 0; r < runs && !failure; ++r) {
                make_file(path, c);
                const Result res = run_once(path, write_step);
                rss.push_back(res.peak_rss_kib / 1024.0);
                if (!res.ok)
                    failure = res.failure;
                else
                    times.push_back(res.ms);
            }
            if (failure)
                std::printf(" %12s %12.1f", failure, rss.back());
            else
                std::printf(" %12.1f %12.1f", median(times), median(rss));
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    std::filesystem::remove_all(dir);
    return 0;
}
