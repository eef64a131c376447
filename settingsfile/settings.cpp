/*
 * Reads and writes single INI values, opening the file anew for each call. A read streams the file
 * through find_value, which hands complete lines to a settingstext::Finder and stops at the first
 * match. ReadString then unquotes the value, passes it through codepage::to_utf8 and cuts it to
 * max_value_chars characters. A write has filesave::rewrite apply the edit that
 * settingstext::file_edit computes from the old bytes.
 */
#include "settingsfile/settings.h"

#include "settingsfile/codepage.h"
#include "settingsfile/settingstext.h"
#include "settingsfile/error.h"
#include "settingsfile/filesave.h"
#include "settingsfile/paths.h"

#include <fcntl.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// Bytes per read, and also the length a partial line must reach before may_matter is first asked
// about it.
constexpr std::size_t chunk_size = 64 * 1024;

// The key's value as the file holds it (quotes and all; a UTF-16 file's text
// as UTF-8). Goes through the file a piece at a time and stops at the key.
// Only the line being read is held, and not even that once it is plainly of
// no interest, so the memory used does not grow with the file.
std::optional<std::string> find_value(const std::string& path, std::string_view section, std::string_view key)
{
    struct stat st {};
    const filesave::FileDescriptor fd(filesave::open_regular(path, O_RDONLY, st));
    if (!fd.ok())
        return std::nullopt;

    settingstext::Finder finder(section, key);
    std::optional<std::string> found;
    std::optional<codepage::Utf16Decoder> decoder;
    // Returning true ends scan_lines at once, so found holds the first matching key line of the
    // section, in file order.
    const auto visit = [&](const settingstext::Line& line) {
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
        const ssize_t n = filesave::read_some(fd.get(), buf.data(), buf.size());
        if (n < 0)
            return std::nullopt;
        const bool at_end = n == 0;
        std::string_view bytes(buf.data(), static_cast<std::size_t>(n));
        if (!encoding_known) {
            head.append(bytes);
            // The encoding is told from the first two bytes, so a one-byte read is held back
            // unless the file ends there.
            if (head.size() < 2 && !at_end)
                continue;
            encoding_known = true;
            if (const codepage::Encoding e = codepage::encoding_of(head); e != codepage::Encoding::bytes)
                decoder.emplace(e == codepage::Encoding::utf16be, false);
            // head already ends with this read's bytes, so it replaces them and nothing read
            // earlier is lost.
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
            // Drops through the line break, or all of text when none has come yet; base keeps
            // offsets relative to the whole text.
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
        // searched keeps each byte from being scanned for a break more than once while one long
        // line grows.
        if (!at_end && !std::memchr(text.data() + searched, '\n', text.size() - searched)) {
            // One long line so far. Once it is long, whether it matters is
            // asked again each time it has doubled.
            searched = text.size();
            // In a file read as bytes, a line that may still matter after its first 65536-byte
            // read is asked about again at 131072 bytes.
            if (text.size() >= next_check) {
                if (finder.may_matter(text, base == 0)) {
                    next_check = text.size() * 2;
                } else {
                    // The line cannot matter: its bytes go into base, and the rest of it is
                    // skipped up to its line break.
                    base += text.size();
                    text.clear();
                    searched = 0;
                    skipping = true;
                    next_check = chunk_size;
                }
            }
            continue;
        }
        const std::size_t used = settingstext::scan_lines(text, base, at_end, visit);
        if (used == std::string_view::npos || at_end)
            break;
        text.erase(0, used);
        base += used;
        searched = text.size();
        next_check = chunk_size;
    }
    return found;
}

// An absolute path is kept as it is; when std::filesystem::absolute fails, the relative path is
// kept too.
std::string absolute_path(const std::string& path)
{
    if (!path.empty() && path.front() == '/')
        return path;
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.string();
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
    // A key with an empty value yields empty text, not def.
    return settingstext::cut_to_limit(codepage::to_utf8(settingstext::unquote(*found)));
}

std::int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, std::int32_t def) const
{
    // With an empty default, a missing key and an empty value both reach convert_integer as empty
    // text and give def.
    return convert_integer(ReadString(section, key, ""), def);
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    const std::string full = absolute_path(path_);
    const PlatformError failure("Unable to write to " + paths::display_name(full));

    // file_edit works out, from the file's old bytes, the one edit that sets the key; rewrite
    // supplies those bytes.
    const auto change = [&](std::string_view old) { return settingstext::file_edit(old, section, key, value); };
    if (!filesave::rewrite(full, change, before_replace_))
        throw failure;
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, std::int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

// Traced: "0x28" becomes "$28" and gives 40; "-$1" negates the bit pattern to -1; "2147483648"
// gives def, while "-2147483648" fits.
std::int32_t convert_integer(const std::string& text, std::int32_t def)
{
    std::string_view s = text;
    std::string rewritten;
    // Only at the very start, before blanks are skipped: " 0x28" is not rewritten and gives def,
    // and "0x" alone falls to the decimal loop and also gives def.
    if (s.size() >= 3 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        rewritten = "$" + text.substr(2);
        s = rewritten;
    }

    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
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
            // Stops as soon as the value passes 32 bits, so the uint64_t never overflows however
            // many digits follow.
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
