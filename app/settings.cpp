#include "app/settings.h"

#include "platform/error.h"

#include <glib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The old Windows version could hand out no more than this many characters of
// a value, and the rest of the program is used to that limit.
constexpr std::size_t max_value_chars = 2047;

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

char ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Section and key names are compared without regard to ASCII case.
bool same_name(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    return true;
}

std::string_view trim_left(std::string_view s)
{
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    return s;
}

std::string_view trim_right(std::string_view s)
{
    while (!s.empty() && is_blank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view trim(std::string_view s)
{
    return trim_right(trim_left(s));
}

// ---------------------------------------------------------------------------
// The file as lines

enum class Kind { other, header, key };

// One line of the file. Blank lines, comments and lines that are neither a
// section header nor "key=value" are of kind "other" and only carried along.
struct Line {
    std::size_t begin = 0;  // first byte of the line
    std::size_t end = 0;    // end of the line's text, before its "\n" or "\r\n"
    std::size_t next = 0;   // first byte of the following line
    Kind kind = Kind::other;
    std::string_view name;   // section name of a header, key of a key line
    std::string_view value;  // value of a key line, blanks dropped, quotes kept
};

Line parse_line(std::string_view text, std::size_t begin)
{
    Line line;
    line.begin = begin;
    const std::size_t nl = text.find('\n', begin);
    if (nl == std::string_view::npos) {
        line.end = line.next = text.size();
    } else {
        line.next = nl + 1;
        line.end = (nl > begin && text[nl - 1] == '\r') ? nl - 1 : nl;
    }

    std::string_view s = text.substr(begin, line.end - begin);
    if (begin == 0 && s.starts_with(utf8_bom))
        s.remove_prefix(utf8_bom.size());
    // A NUL byte ends the line's text; whatever follows it on that line is
    // not read (but is kept when the file is written).
    if (const std::size_t nul = s.find('\0'); nul != std::string_view::npos)
        s = s.substr(0, nul);
    s = trim_left(s);
    while (!s.empty() && (is_blank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);

    if (s.empty() || s.front() == ';')
        return line;
    if (s.front() == '[') {
        const std::size_t close = s.find(']');
        if (close == std::string_view::npos)
            return line;  // not a header; the previous section goes on
        line.kind = Kind::header;
        line.name = trim(s.substr(1, close - 1));
        return line;
    }
    const std::size_t eq = s.find('=');
    if (eq == std::string_view::npos)
        return line;
    line.kind = Kind::key;
    line.name = trim_right(s.substr(0, eq));
    line.value = trim_left(s.substr(eq + 1));
    return line;
}

std::vector<Line> split_lines(std::string_view text)
{
    std::vector<Line> lines;
    for (std::size_t pos = 0; pos < text.size();) {
        lines.push_back(parse_line(text, pos));
        pos = lines.back().next;
    }
    return lines;
}

// Where a key of a section is, or where it would go.
struct Place {
    std::optional<std::size_t> key;       // first line holding the key
    std::optional<std::size_t> header;    // the section's first header line
    std::optional<std::size_t> last_key;  // last key line under that header
};

// Sections that appear more than once are searched in file order, so the
// first occurrence of the key in any of them is the one that counts.
Place find(const std::vector<Line>& lines, std::string_view section, std::string_view key)
{
    Place place;
    bool in_section = false;
    bool in_first_section = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.kind == Kind::header) {
            in_section = same_name(line.name, section);
            in_first_section = in_section && !place.header;
            if (in_first_section)
                place.header = i;
        } else if (line.kind == Kind::key && in_section) {
            if (in_first_section)
                place.last_key = i;
            if (!place.key && same_name(line.name, key))
                place.key = i;
        }
    }
    return place;
}

// ---------------------------------------------------------------------------
// Values

std::string_view unquote(std::string_view v)
{
    if (v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\''))
        return v.substr(1, v.size() - 2);
    return v;
}

void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// windows-1250, bytes 0x80 to 0xFF. The five bytes the code page leaves
// undefined stand for the control characters of the same number.
constexpr char16_t cp1250_high[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

// Values are UTF-8; a value that is not was written by the old Windows
// version in the Czech code page.
std::string to_utf8(std::string_view v)
{
    if (g_utf8_validate(v.data(), static_cast<gssize>(v.size()), nullptr))
        return std::string(v);
    std::string out;
    out.reserve(v.size() * 2);
    for (const char ch : v) {
        const auto b = static_cast<unsigned char>(ch);
        append_utf8(out, b < 0x80 ? char32_t(b) : char32_t(cp1250_high[b - 0x80]));
    }
    return out;
}

// Cuts valid UTF-8 text to at most max_value_chars characters.
std::string cut_to_limit(std::string s)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            continue;  // continuation byte
        if (++chars > max_value_chars) {
            s.resize(i);
            break;
        }
    }
    return s;
}

// The value as it goes into the file: a line holds no line break (nor NUL),
// so the value ends at the first one; quotes are put around it when reading
// would otherwise drop its outer blanks or quotes.
std::string stored_value(const std::string& value)
{
    std::string v = value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3)));
    if (!v.empty() && (is_blank(v.front()) || is_blank(v.back()) || unquote(v).size() != v.size()))
        return '"' + v + '"';
    return v;
}

// The file's own line ending: that of its first line.
std::string_view line_ending(std::string_view text)
{
    const std::size_t nl = text.find('\n');
    return (nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r') ? "\r\n" : "\n";
}

// The file's text with the key set to the value; every other byte stays.
std::string with_value(std::string_view text, const std::string& section, const std::string& key,
                       const std::string& value)
{
    const std::string entry = key + '=' + stored_value(value);
    const std::string_view eol = line_ending(text);
    const std::vector<Line> lines = split_lines(text);
    const Place place = find(lines, section, key);

    std::string out;
    out.reserve(text.size() + entry.size() + section.size() + 8);
    if (place.key) {
        const Line& line = lines[*place.key];
        out.append(text.substr(0, line.begin)).append(entry).append(text.substr(line.end));
    } else if (place.header) {
        // The new key goes after the last key of the section, or right under
        // its header when it has none.
        const Line& line = lines[place.last_key.value_or(*place.header)];
        out.append(text.substr(0, line.next));
        if (line.next == line.end)
            out.append(eol);  // that line was the last one and had no line ending
        out.append(entry).append(eol).append(text.substr(line.next));
    } else {
        out.append(text);
        std::string_view body = text;
        if (body.starts_with(utf8_bom))
            body.remove_prefix(utf8_bom.size());
        if (!body.empty() && body.back() != '\n')
            out.append(eol);
        out.append("[").append(section).append("]").append(eol).append(entry).append(eol);
    }
    return out;
}

// ---------------------------------------------------------------------------
// The file on disk

// Reads the whole file. False (with errno set) when it cannot be read.
bool load(const std::string& path, std::string& out)
{
    out.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int saved = errno;
            close(fd);
            errno = saved;
            return false;
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return true;
}

bool write_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string absolute_path(const std::string& path)
{
    if (!path.empty() && path.front() == '/')
        return path;
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.string();
}

// The temporary file next to the settings file; removed unless it has
// replaced the settings file.
class TempFile {
public:
    TempFile(const std::string& dir, const std::string& base, int mode)
        : path_(dir + "/." + base + ".XXXXXX")
    {
        fd_ = g_mkstemp_full(path_.data(), O_WRONLY | O_CLOEXEC, mode);
        if (fd_ < 0)
            path_.clear();
    }
    ~TempFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!path_.empty())
            unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

    bool close()
    {
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0;
    }
    // The file has been renamed; nothing is left to remove.
    void release() { path_.clear(); }

private:
    std::string path_;
    int fd_ = -1;
};

// Temporary files of writers that were killed before they could rename or
// remove them. A write takes well under a second, so a temporary file nobody
// has touched for ten minutes is no longer being written.
void remove_stale_temporaries(const std::string& dir, const std::string& base)
{
    const std::string prefix = "." + base + ".";
    const auto limit = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(10);
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix))
            continue;
        std::error_code e;
        if (it->is_regular_file(e) && it->last_write_time(e) < limit && !e)
            std::filesystem::remove(it->path(), e);
    }
}

void sync_directory(const std::string& dir)
{
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // The new file is already in place; a file system that cannot sync a
    // directory leaves it there just the same.
    fsync(fd);
    close(fd);
}

}  // namespace

// ---------------------------------------------------------------------------

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const
{
    std::string text;
    if (!load(path_, text))
        return def;
    const std::vector<Line> lines = split_lines(text);
    const Place place = find(lines, section, key);
    if (!place.key)
        return def;
    return cut_to_limit(to_utf8(unquote(lines[*place.key].value)));
}

std::int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, std::int32_t def) const
{
    return convert_integer(ReadString(section, key, ""), def);
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    const std::string full = absolute_path(path_);
    const std::filesystem::path fs_path(full);
    const std::string dir = fs_path.parent_path().string();
    const std::string failure = "Unable to write to " + full;

    std::string text;
    struct stat st {};
    const bool exists = stat(full.c_str(), &st) == 0;
    if (exists) {
        // A file without its owner's write permission is left alone, even by
        // a user the system would let write it.
        if (!(st.st_mode & S_IWUSR) || access(full.c_str(), W_OK) != 0)
            throw PlatformError(failure);
        // Rewriting a file whose contents could not be read would lose them.
        if (!load(full, text))
            throw PlatformError(failure);
    } else if (errno != ENOENT) {
        throw PlatformError(failure);
    }
    if (access(dir.c_str(), W_OK) != 0)
        throw PlatformError(failure);

    const std::string contents = with_value(text, section, key, value);
    remove_stale_temporaries(dir, fs_path.filename().string());

    // A new file gets 0666 less the umask, as any newly created file would.
    TempFile temp(dir, fs_path.filename().string(), 0666);
    if (!temp.ok())
        throw PlatformError(failure);
    // The replacement keeps the old file's permissions. Where the file system
    // cannot set them the file keeps the default ones rather than stay unsaved.
    if (exists)
        fchmod(temp.fd(), st.st_mode & 07777);
    if (!write_all(temp.fd(), contents) || fsync(temp.fd()) != 0 || !temp.close())
        throw PlatformError(failure);

    if (before_replace_)
        before_replace_();

    if (rename(temp.path().c_str(), full.c_str()) != 0)
        throw PlatformError(failure);
    temp.release();
    sync_directory(dir);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, std::int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

std::int32_t convert_integer(const std::string& text, std::int32_t def)
{
    std::string_view s = text;
    std::string rewritten;
    if (s.size() >= 3 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        rewritten = "$" + text.substr(2);
        s = rewritten;
    }

    s = trim_left(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }

    if (!s.empty() && s.front() == '$') {
        s.remove_prefix(1);
        if (s.empty())
            return def;
        std::uint64_t v = 0;
        for (const char c : s) {
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return def;
            v = v * 16 + static_cast<std::uint64_t>(digit);
            if (v > 0xFFFFFFFFu)
                return def;
        }
        // Hexadecimal is the 32-bit pattern: "$FFFFFFFF" is -1.
        std::uint32_t bits = static_cast<std::uint32_t>(v);
        if (negative)
            bits = 0u - bits;
        return static_cast<std::int32_t>(bits);
    }

    if (s.empty())
        return def;
    const std::int64_t limit = negative ? std::int64_t(INT32_MAX) + 1 : std::int64_t(INT32_MAX);
    std::int64_t v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return def;
        v = v * 10 + (c - '0');
        if (v > limit)
            return def;
    }
    return static_cast<std::int32_t>(negative ? -v : v);
}
