// Feeds arbitrary bytes to the settings file reader and writer, and to the
// integer rules, and checks what must hold whatever the file holds:
//  - a value read is valid UTF-8 of at most 2047 characters, without line
//    breaks or NUL bytes;
//  - ReadInteger and convert_integer agree with a second, independent
//    reading of the integer rules;
//  - a value written reads back as written (up to its first line break or
//    NUL, and within the length limit), and no other key changes.
#include "settingsfile/settings.h"

#include <glib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <linux/magic.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "settings_fuzzer: %s\n", what);
    if (!detail.empty())
        std::fprintf(stderr, "  %s\n", g_strescape(detail.c_str(), nullptr));
    std::abort();
}

// The integer rules written out a second way: the text is classified first,
// and the range is judged by the number of significant digits before any
// arithmetic is done.
std::int32_t integer_rules(const std::string& text, std::int32_t def)
{
    std::string s = text;
    if (s.size() >= 3 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        s = "$" + s.substr(2);
    std::size_t i = s.find_first_not_of(" \t");
    if (i == std::string::npos)
        return def;
    bool negative = false;
    if (s[i] == '+' || s[i] == '-')
        negative = s[i++] == '-';
    const bool hex = i < s.size() && s[i] == '$';
    if (hex)
        ++i;
    std::string digits = s.substr(i);
    if (digits.empty())
        return def;
    const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
    if (digits.find_first_not_of(allowed) != std::string::npos)
        return def;
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    if (hex) {
        if (digits.size() > 8)
            return def;
        std::uint32_t bits = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), bits, 16);
        if (negative)
            bits = ~bits + 1u;
        return static_cast<std::int32_t>(bits);
    }
    if (digits.size() > 10)
        return def;
    std::int64_t v = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), v, 10);
    if (negative ? v > 2147483648LL : v > 2147483647LL)
        return def;
    return static_cast<std::int32_t>(negative ? -v : v);
}

// A directory for the file, in memory where there is a tmpfs: the writer
// syncs every file it writes. Removed at exit; the name is kept on the heap
// for good, as a static string would be gone by the time the exit handler runs.
const std::string& work_dir()
{
    static const std::string* const dir = [] {
        std::string base = "/dev/shm";
        struct statfs fs {};
        if (statfs(base.c_str(), &fs) != 0 || fs.f_type != TMPFS_MAGIC) {
            const char* tmp = std::getenv("TMPDIR");
            base = tmp && *tmp ? tmp : "/tmp";
        }
        std::string tmpl = base + "/kormo-fuzz-XXXXXX";
        if (!mkdtemp(tmpl.data()))
            fail("cannot create a directory", tmpl);
        return new std::string(tmpl);
    }();
    static const bool cleanup = std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(*dir, ec);
    }) == 0;
    static_cast<void>(cleanup);
    return *dir;
}

void put_file(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        fail("cannot create the file", path);
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0)
            fail("cannot write the file", path);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    close(fd);
}

struct Probe {
    const char* section;
    const char* key;
};

const std::vector<Probe> probes = {
    {"Setting", "home_adress"}, {"Setting", "alphablend"}, {"Setting", "alphablendvalue"},
    {"Setting", "FirstRunned"}, {"Setting", "k"},           {"Other", "k"},
};

constexpr const char* missing = "\x01missing";

void check_value(const std::string& v, const Probe& p)
{
    if (v == missing)
        return;
    if (!g_utf8_validate(v.data(), static_cast<gssize>(v.size()), nullptr))
        fail("a value read is not UTF-8", p.key + ("=" + v));
    if (g_utf8_strlen(v.data(), static_cast<gssize>(v.size())) > 2047)
        fail("a value read is longer than 2047 characters", p.key);
    if (v.find_first_of(std::string_view("\n\0", 2)) != std::string::npos)
        fail("a value read holds a line break or NUL", p.key + ("=" + v));
}

std::vector<std::string> read_all(const TIniFile& ini)
{
    std::vector<std::string> values;
    for (const Probe& p : probes) {
        values.push_back(ini.ReadString(p.section, p.key, missing));
        check_value(values.back(), p);
    }
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // The integer rules on the raw bytes and on their first line.
    for (const std::string& text : {bytes, bytes.substr(0, bytes.find('\n'))}) {
        for (const std::int32_t def : {-7, 220}) {
            const std::int32_t got = convert_integer(text, def);
            if (got != integer_rules(text, def))
                fail("convert_integer disagrees with the integer rules", text);
        }
    }

    const std::string path = work_dir() + "/data.dat";
    put_file(path, data, size);
    TIniFile ini(path);
    const std::vector<std::string> before = read_all(ini);
    for (std::size_t i = 0; i < probes.size(); ++i) {
        const std::string text = before[i] == missing ? "" : before[i];
        if (ini.ReadInteger(probes[i].section, probes[i].key, 220) != integer_rules(text, 220))
            fail("ReadInteger disagrees with the integer rules", text);
    }

    // Writing the input's first line as a value of one of the keys.
    const std::size_t which = size > 0 ? data[size - 1] % probes.size() : 0;
    const Probe& target = probes[which];
    ini.WriteString(target.section, target.key, bytes);
    const std::vector<std::string> after = read_all(ini);
    for (std::size_t i = 0; i < probes.size(); ++i)
        if (i != which && after[i] != before[i])
            fail("writing one key changed another",
                 std::string(probes[i].key) + ": [" + before[i] + "] -> [" + after[i] + "]");

    const std::string stored = bytes.substr(0, bytes.find_first_of(std::string_view("\r\n\0", 3)));
    if (g_utf8_validate(stored.data(), static_cast<gssize>(stored.size()), nullptr)) {
        std::string expected = stored;
        if (g_utf8_strlen(stored.data(), static_cast<gssize>(stored.size())) > 2047)
            expected.resize(static_cast<std::size_t>(g_utf8_offset_to_pointer(stored.data(), 2047) - stored.data()));
        if (after[which] != expected)
            fail("a value written does not read back", "[" + stored + "] -> [" + after[which] + "]");
    }

    // The file is left as the writer made it; nothing else may be there.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(work_dir()))
        ++entries;
    if (entries != 1)
        fail("the write left a temporary file");
    return 0;
}
