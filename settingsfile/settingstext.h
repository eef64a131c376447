#pragma once
// The settings file as text, with no disk: its lines, where a key of a
// section is, and the change to the text that sets a key.
#include "settingsfile/filesave.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace settingstext {

// The old Windows version could hand out no more than this many characters of
// a value, and the rest of the program is used to that limit.
inline constexpr std::size_t max_value_chars = 2047;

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
void classify(Line& line, std::string_view s);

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

    bool operator()(const Line& line);

    // Whether a line of which only this much has been read can still stop
    // the search or change the section; false once it can no longer (a
    // comment, a key of another name, a line without "=" whose text is
    // already longer than the key).
    bool may_matter(std::string_view start, bool first) const;

    Place place;

private:
    std::string_view section_;
    std::string_view key_;
    bool in_section_ = false;
    bool in_first_section_ = false;
};

std::string_view unquote(std::string_view v);

// Cuts valid UTF-8 text to at most max_value_chars characters.
std::string cut_to_limit(std::string s);

// The change that sets the key to the value; every other byte stays.
filesave::Edit with_value(std::string_view text, std::string_view section, std::string_view key,
                          const std::string& value);

// The change to the file's bytes that sets the key to the value.
filesave::Edit file_edit(std::string_view raw, const std::string& section, const std::string& key,
                         const std::string& value);

}  // namespace settingstext
