#include "app/settings.h"

#include "platform/error.h"

#include <glib.h>

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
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
// Offsets count from the start of the (decoded) text.
struct Line {
    std::size_t begin = 0;  // first byte of the line
    std::size_t end = 0;    // end of the line's text, before its "\n" or "\r\n"
    std::size_t next = 0;   // first byte of the following line
    Kind kind = Kind::other;
    std::string_view name;   // section name of a header, key of a key line
    std::string_view value;  // value of a key line, blanks dropped, quotes kept
};

// What a line's text (without its line ending) says.
void classify(Line& line, std::string_view s)
{
    if (line.begin == 0 && s.starts_with(utf8_bom))
        s.remove_prefix(utf8_bom.size());
    s = trim_left(s);
    if (s.empty() || s.front() == ';')
        return;  // blank or a comment, whatever follows
    // A NUL byte ends the line's text; whatever follows it on that line is
    // not read (but is kept when the file is written).
    if (const std::size_t nul = s.find('\0'); nul != std::string_view::npos)
        s = s.substr(0, nul);
    while (!s.empty() && (is_blank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);

    if (s.empty() || s.front() == ';')
        return;
    if (s.front() == '[') {
        const std::size_t close = s.find(']');
        if (close == std::string_view::npos)
            return;  // not a header; the previous section goes on
        line.kind = Kind::header;
        line.name = trim(s.substr(1, close - 1));
        return;
    }
    const std::size_t eq = s.find('=');
    if (eq == std::string_view::npos)
        return;
    line.kind = Kind::key;
    line.name = trim_right(s.substr(0, eq));
    line.value = trim_left(s.substr(eq + 1));
}

// Hands the lines of `text`, which starts at offset `base` of the whole text,
// one by one to `visit` until it returns true. A last line without a line
// break is complete only `at_end`. Returns how many bytes were gone through
// (where the first incomplete line starts), or npos when `visit` stopped.
// Nothing is kept per line, so a file of any number of lines costs no memory.
template <class Visit>
std::size_t scan_lines(std::string_view text, std::size_t base, bool at_end, Visit&& visit)
{
    constexpr std::uint64_t eight_breaks = 0x0A0A0A0A0A0A0A0Aull;
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t pos = 0;
    while (pos < size) {
        if (data[pos] == '\n') {
            // Runs of empty lines say nothing; they are passed eight at a time.
            ++pos;
            for (std::uint64_t word; pos + 8 <= size; pos += 8) {
                std::memcpy(&word, data + pos, 8);
                if (word != eight_breaks)
                    break;
            }
            continue;
        }
        Line line;
        line.begin = base + pos;
        const void* nl = std::memchr(data + pos, '\n', size - pos);
        std::size_t end;
        if (nl) {
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(nl) - data);
            end = (at > pos && data[at - 1] == '\r') ? at - 1 : at;
            line.next = base + at + 1;
        } else if (at_end) {
            end = size;
            line.next = base + size;
        } else {
            return pos;
        }
        line.end = base + end;
        classify(line, text.substr(pos, end - pos));
        if (visit(line))
            return std::string_view::npos;
        pos = line.next - base;
    }
    return pos;
}

// Where a key of a section is, or where it would go.
struct Place {
    std::optional<Line> key;       // first line holding the key
    std::optional<Line> header;    // the section's first header line
    std::optional<Line> last_key;  // last key line under that header
};

// Sections that appear more than once are searched in file order, so the
// first occurrence of the key in any of them is the one that counts: the
// search ends there.
class Finder {
public:
    Finder(std::string_view section, std::string_view key) : section_(section), key_(key) {}

    bool operator()(const Line& line)
    {
        if (line.kind == Kind::header) {
            in_section_ = same_name(line.name, section_);
            in_first_section_ = in_section_ && !place.header;
            if (in_first_section_)
                place.header = line;
        } else if (line.kind == Kind::key && in_section_) {
            if (same_name(line.name, key_)) {
                place.key = line;
                return true;
            }
            if (in_first_section_)
                place.last_key = line;
        }
        return false;
    }

    // Whether a line of which only this much has been read can still stop
    // the search or change the section; false once it can no longer (a
    // comment, a key of another name, a line without "=" whose text is
    // already longer than the key).
    bool may_matter(std::string_view start, bool first) const
    {
        if (first && start.starts_with(utf8_bom))
            start.remove_prefix(utf8_bom.size());
        const std::size_t nul = start.find('\0');
        const bool whole = nul != std::string_view::npos;  // the rest of the line is not read
        start = trim_left(start.substr(0, nul));
        if (start.empty())
            return !whole;
        if (start.front() == ';')
            return false;
        if (start.front() == '[')
            return true;
        const std::size_t eq = start.find('=');
        if (eq != std::string_view::npos)
            return in_section_ && same_name(trim_right(start.substr(0, eq)), key_);
        return !whole && trim_right(start).size() <= key_.size();
    }

    Place place;

private:
    std::string_view section_;
    std::string_view key_;
    bool in_section_ = false;
    bool in_first_section_ = false;
};

// ---------------------------------------------------------------------------
// Values

std::string_view unquote(std::string_view v)
{
    if (v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\''))
        return v.substr(1, v.size() - 2);
    return v;
}

// Any code point, lone surrogates included: text decoded from UTF-16 encodes
// back to the very same bytes.
void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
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

char32_t cp1250_char(unsigned char b)
{
    return b < 0x80 ? char32_t(b) : char32_t(cp1250_high[b - 0x80]);
}

// Values are UTF-8; a value that is not was written by the old Windows
// version in the Czech code page.
std::string to_utf8(std::string_view v)
{
    if (g_utf8_validate(v.data(), static_cast<gssize>(v.size()), nullptr))
        return std::string(v);
    std::string out;
    out.reserve(v.size() * 2);
    for (const char ch : v)
        append_utf8(out, cp1250_char(static_cast<unsigned char>(ch)));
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

// A change to a text: the bytes from begin to end give way to insert.
struct Edit {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string insert;
};

// The change that sets the key to the value; every other byte stays.
Edit with_value(std::string_view text, std::string_view section, std::string_view key, const std::string& value)
{
    const std::string entry = std::string(key) + '=' + stored_value(value);
    const std::string_view eol = line_ending(text);
    Finder finder(section, key);
    scan_lines(text, 0, true, finder);
    const Place& place = finder.place;

    if (place.key)
        return {place.key->begin, place.key->end, entry};
    if (place.header) {
        // The new key goes after the last key of the section, or right under
        // its header when it has none.
        const Line& line = place.last_key ? *place.last_key : *place.header;
        std::string insert;
        if (line.next == line.end)
            insert.append(eol);  // that line was the last one and had no line ending
        insert.append(entry).append(eol);
        return {line.next, line.next, std::move(insert)};
    }
    std::string insert;
    std::string_view body = text;
    if (body.starts_with(utf8_bom))
        body.remove_prefix(utf8_bom.size());
    if (!body.empty() && body.back() != '\n')
        insert.append(eol);
    insert.append("[").append(section).append("]").append(eol).append(entry).append(eol);
    return {text.size(), text.size(), std::move(insert)};
}

// ---------------------------------------------------------------------------
// UTF-16 files

// Windows' Notepad saves "Unicode" as UTF-16 with a byte-order mark; such a
// file is read as text and written back in its own encoding and byte order.
enum class Encoding { bytes, utf16le, utf16be };

Encoding encoding_of(std::string_view start)
{
    if (start.starts_with("\xFF\xFE"))
        return Encoding::utf16le;
    if (start.starts_with("\xFE\xFF"))
        return Encoding::utf16be;
    return Encoding::bytes;
}

// UTF-16 bytes to UTF-8, in pieces of any size. The byte-order mark becomes
// UTF-8's own, which the lines already allow for. A surrogate without its
// pair reads as the replacement character, but is kept as it is (in the
// three bytes UTF-8 would give it) when the text is to be written back.
class Utf16Decoder {
public:
    Utf16Decoder(bool big_endian, bool keep_lone_surrogates)
        : big_endian_(big_endian), keep_lone_surrogates_(keep_lone_surrogates)
    {
    }

    void decode(std::string_view bytes, std::string& out)
    {
        for (const char ch : bytes) {
            const auto b = static_cast<unsigned char>(ch);
            if (odd_ < 0) {
                odd_ = b;
                continue;
            }
            unit(static_cast<char16_t>(big_endian_ ? (odd_ << 8 | b) : (b << 8 | odd_)), out);
            odd_ = -1;
        }
    }

    // The text is complete: a high surrogate still waiting for its pair
    // stands alone.
    void finish(std::string& out)
    {
        if (high_)
            lone(std::exchange(high_, 0), out);
    }

    // A last byte that makes no whole unit.
    std::optional<char> odd_byte() const
    {
        return odd_ < 0 ? std::nullopt : std::optional<char>(static_cast<char>(odd_));
    }

private:
    void unit(char16_t u, std::string& out)
    {
        if (high_) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((char32_t(high_) - 0xD800) << 10) + (u - 0xDC00));
                high_ = 0;
                return;
            }
            lone(std::exchange(high_, 0), out);
        }
        if (u >= 0xD800 && u <= 0xDBFF)
            high_ = u;
        else if (u >= 0xDC00 && u <= 0xDFFF)
            lone(u, out);
        else
            append_utf8(out, u);
    }

    void lone(char16_t u, std::string& out) { append_utf8(out, keep_lone_surrogates_ ? char32_t(u) : 0xFFFD); }

    bool big_endian_;
    bool keep_lone_surrogates_;
    int odd_ = -1;
    char16_t high_ = 0;
};

// UTF-8 (with any surrogates the decoder let through) to UTF-16. A byte that
// is not part of a sequence is a character of the code page, as in values.
std::string encode_utf16(std::string_view text, bool big_endian)
{
    std::string out;
    out.reserve(text.size() * 2);
    const auto put = [&](char32_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += big_endian ? hi : lo;
        out += big_endian ? lo : hi;
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t len = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        char32_t c = len == 1 ? lead : len == 2 ? (lead & 0x1F) : len == 3 ? (lead & 0x0F) : (lead & 0x07);
        bool whole = len > 0 && i + len <= text.size();
        for (std::size_t k = 1; whole && k < len; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            whole = (b & 0xC0) == 0x80;
            c = c << 6 | (b & 0x3F);
        }
        if (!whole || c > 0x10FFFF) {
            c = cp1250_char(lead);
            len = 1;
        }
        if (c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
        i += len;
    }
    return out;
}

// The change to the file's bytes that sets the key to the value.
Edit file_edit(std::string_view raw, const std::string& section, const std::string& key, const std::string& value)
{
    const Encoding encoding = encoding_of(raw);
    if (encoding == Encoding::bytes)
        return with_value(raw, section, key, value);
    const bool big_endian = encoding == Encoding::utf16be;
    Utf16Decoder decoder(big_endian, true);
    std::string text;
    text.reserve(raw.size() / 2 * 3);
    decoder.decode(raw, text);
    decoder.finish(text);
    const Edit edit = with_value(text, to_utf8(section), to_utf8(key), to_utf8(value));
    text.replace(edit.begin, edit.end - edit.begin, edit.insert);
    std::string bytes = encode_utf16(text, big_endian);
    if (const std::optional<char> odd = decoder.odd_byte())
        bytes += *odd;
    return {0, raw.size(), std::move(bytes)};
}

// ---------------------------------------------------------------------------
// The file on disk

constexpr std::size_t chunk_size = 64 * 1024;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool ok() const { return fd_ >= 0; }
    int get() const { return fd_; }

private:
    int fd_;
};

// Opens the file when it is a regular file, and gives its status. Anything
// else (a FIFO, a device, a folder) is not opened at all: a FIFO would wait
// for a writer for ever and a device may never end. The open itself does not
// wait either, should the file have been swapped for one in between.
int open_regular(const std::string& path, int flags, struct stat& st)
{
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    const int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != st.st_dev ||
        opened.st_ino != st.st_ino) {
        ::close(fd);
        return -1;
    }
    st = opened;
    return fd;
}

ssize_t read_some(int fd, char* buf, std::size_t size)
{
    for (;;) {
        const ssize_t n = read(fd, buf, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

// The key's value as the file holds it (quotes and all; a UTF-16 file's text
// as UTF-8). Goes through the file a piece at a time and stops at the key.
// Only the line being read is held, and not even that once it is plainly of
// no interest, so the memory used does not grow with the file.
std::optional<std::string> find_value(const std::string& path, std::string_view section, std::string_view key)
{
    struct stat st {};
    const FileDescriptor fd(open_regular(path, O_RDONLY, st));
    if (!fd.ok())
        return std::nullopt;

    Finder finder(section, key);
    std::optional<std::string> found;
    std::optional<Utf16Decoder> decoder;
    const auto visit = [&](const Line& line) {
        if (!finder(line))
            return false;
        found = std::string(line.value);
        return true;
    };

    std::vector<char> buf(chunk_size);
    std::string head;               // the first bytes, until the encoding is known
    bool encoding_known = false;
    std::string text;               // the line being read and what follows it
    std::size_t base = 0;           // where text starts in the whole text
    std::size_t searched = 0;       // text holds no line break before this
    std::size_t next_check = chunk_size;
    bool skipping = false;          // the rest of the current line is not needed
    for (;;) {
        const ssize_t n = read_some(fd.get(), buf.data(), buf.size());
        if (n < 0)
            return std::nullopt;
        const bool at_end = n == 0;
        std::string_view bytes(buf.data(), static_cast<std::size_t>(n));
        if (!encoding_known) {
            head.append(bytes);
            if (head.size() < 2 && !at_end)
                continue;
            encoding_known = true;
            if (const Encoding e = encoding_of(head); e != Encoding::bytes)
                decoder.emplace(e == Encoding::utf16be, false);
            bytes = head;
        }
        if (decoder) {
            decoder->decode(bytes, text);
            if (at_end)
                decoder->finish(text);
        } else {
            text.append(bytes);
        }

        if (skipping) {
            const void* nl = std::memchr(text.data(), '\n', text.size());
            const std::size_t drop =
                nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) + 1 : text.size();
            text.erase(0, drop);
            base += drop;
            if (!nl) {
                if (at_end)
                    break;
                continue;
            }
            skipping = false;
            searched = 0;
        }
        if (!at_end && !std::memchr(text.data() + searched, '\n', text.size() - searched)) {
            // One long line so far. Once it is long, whether it matters is
            // asked again each time it has doubled.
            searched = text.size();
            if (text.size() >= next_check) {
                if (finder.may_matter(text, base == 0)) {
                    next_check = text.size() * 2;
                } else {
                    base += text.size();
                    text.clear();
                    searched = 0;
                    skipping = true;
                    next_check = chunk_size;
                }
            }
            continue;
        }
        const std::size_t used = scan_lines(text, base, at_end, visit);
        if (used == std::string_view::npos || at_end)
            break;
        text.erase(0, used);
        base += used;
        searched = text.size();
        next_check = chunk_size;
    }
    return found;
}

// The whole file, to write it anew with one key changed.
bool read_all(int fd, std::size_t size_hint, std::string& out)
{
    out.clear();
    out.reserve(size_hint);
    std::vector<char> buf(chunk_size);
    for (;;) {
        const ssize_t n = read_some(fd, buf.data(), buf.size());
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(buf.data(), static_cast<std::size_t>(n));
    }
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

bool pwrite_all(int fd, std::string_view data, off_t offset)
{
    while (!data.empty()) {
        const ssize_t n = pwrite(fd, data.data(), data.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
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

// The path as text for the user: a folder name that is not UTF-8 must not
// turn the message into invalid text.
std::string display_name(const std::string& path)
{
    gchar* name = g_filename_display_name(path.c_str());
    std::string out(name);
    g_free(name);
    return out;
}

// The file a path stands for, through any symbolic links: a save goes there,
// so that a link stays a link and its target gets the settings. Nothing when
// the links go round in a circle or cannot be read.
std::optional<std::string> link_target(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
        if (ec)
            return std::nullopt;
        path = target.is_absolute() ? target.string() : (std::filesystem::path(path).parent_path() / target).string();
    }
    return std::nullopt;
}

// The temporary file next to the settings file; removed unless it has
// replaced the settings file.
class TempFile {
public:
    TempFile(const std::string& dir, const std::string& base, int mode)
        : path_(dir + "/." + base + ".XXXXXX")
    {
        fd_ = g_mkstemp_full(path_.data(), O_WRONLY | O_CLOEXEC, mode);
        if (fd_ < 0) {
            const int saved = errno;
            path_.clear();
            errno = saved;
        }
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

// Gives the new file the owner, group and permissions of the one it
// replaces; false when they cannot all be given.
bool take_over_owner_and_mode(int fd, const struct stat& old)
{
    struct stat now {};
    if (fstat(fd, &now) != 0)
        return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    // After a change of owner, since that may clear the set-id bits.
    fchmod(fd, old.st_mode & 07777);
    return fstat(fd, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
           (now.st_mode & 07777) == (old.st_mode & 07777);
}

enum class Outcome { done, failed, not_here };

// The ordinary save: the new contents go to a temporary file in the file's
// folder and replace the file in one rename, so that at any moment the file
// is whole, old or new. not_here when the folder does not let us add a file,
// or the new file could not have the old one's owner and permissions.
Outcome replace_by_rename(const std::string& dir, const std::string& base, const std::string& target,
                          const struct stat* old, std::string_view raw, const Edit& edit,
                          const std::function<void()>& before_replace)
{
    const auto refused = [] { return errno == EACCES || errno == EPERM ? Outcome::not_here : Outcome::failed; };
    if (access(dir.c_str(), W_OK) != 0)
        return refused();
    remove_stale_temporaries(dir, base);
    // A new file gets 0666 less the umask, as any newly created file would.
    TempFile temp(dir, base, 0666);
    if (!temp.ok())
        return refused();
    if (old && !take_over_owner_and_mode(temp.fd(), *old))
        return Outcome::not_here;
    if (!write_all(temp.fd(), raw.substr(0, edit.begin)) || !write_all(temp.fd(), edit.insert) ||
        !write_all(temp.fd(), raw.substr(edit.end)) || fsync(temp.fd()) != 0 || !temp.close())
        return Outcome::failed;

    if (before_replace)
        before_replace();

    if (rename(temp.path().c_str(), target.c_str()) != 0)
        return Outcome::failed;
    temp.release();
    sync_directory(dir);
    return Outcome::done;
}

// The save where the file itself must stay: it has other names (hard links),
// or its folder or owner rule out a new file. Only the part from the first
// change on is written, then flushed.
bool write_in_place(const std::string& target, const struct stat& old, std::string_view raw, const Edit& edit,
                    const std::function<void()>& before_replace)
{
    struct stat st {};
    const FileDescriptor fd(open_regular(target, O_WRONLY, st));
    if (!fd.ok() || st.st_dev != old.st_dev || st.st_ino != old.st_ino)
        return false;
    const std::string_view rest = raw.substr(edit.end);
    const off_t size = static_cast<off_t>(edit.begin + edit.insert.size() + rest.size());
    // The room for a longer file is taken first, so that a full disk stops
    // the write before it has changed anything.
    if (size > st.st_size && fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP)
        return false;

    if (before_replace)
        before_replace();

    const off_t at = static_cast<off_t>(edit.begin);
    return pwrite_all(fd.get(), edit.insert, at) &&
           pwrite_all(fd.get(), rest, at + static_cast<off_t>(edit.insert.size())) && ftruncate(fd.get(), size) == 0 &&
           fsync(fd.get()) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const
{
    const std::optional<std::string> found = find_value(path_, section, key);
    if (!found)
        return def;
    return cut_to_limit(to_utf8(unquote(*found)));
}

std::int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, std::int32_t def) const
{
    return convert_integer(ReadString(section, key, ""), def);
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    const std::string full = absolute_path(path_);
    const PlatformError failure("Unable to write to " + display_name(full));

    const std::optional<std::string> target = link_target(full);
    if (!target)
        throw failure;
    const std::filesystem::path target_path(*target);
    const std::string dir = target_path.parent_path().string();

    std::string raw;
    struct stat st {};
    const bool exists = stat(target->c_str(), &st) == 0;
    if (exists) {
        // A file without its owner's write permission is left alone, even by
        // a user the system would let write it.
        if (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR) || access(target->c_str(), W_OK) != 0)
            throw failure;
        // Rewriting a file whose contents could not be read would lose them.
        const FileDescriptor fd(open_regular(*target, O_RDONLY, st));
        if (!fd.ok() || !read_all(fd.get(), static_cast<std::size_t>(st.st_size), raw))
            throw failure;
    } else if (errno != ENOENT) {
        throw failure;
    }

    const Edit edit = file_edit(raw, section, key, value);
    // All names of a file with several must see the new contents.
    if (!exists || st.st_nlink == 1) {
        switch (replace_by_rename(dir, target_path.filename().string(), *target, exists ? &st : nullptr, raw, edit,
                                  before_replace_)) {
        case Outcome::done:
            return;
        case Outcome::failed:
            throw failure;
        case Outcome::not_here:
            if (!exists)
                throw failure;
            break;
        }
    }
    if (!write_in_place(*target, st, raw, edit, before_replace_))
        throw failure;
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
