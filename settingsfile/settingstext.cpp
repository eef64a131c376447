#include "settingsfile/settingstext.h"

#include "settingsfile/codepage.h"

#include <utility>

namespace settingstext {

namespace {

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

}  // namespace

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

bool Finder::operator()(const Line& line)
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


bool Finder::may_matter(std::string_view start, bool first) const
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


std::string_view unquote(std::string_view v)
{
    if (v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\''))
        return v.substr(1, v.size() - 2);
    return v;
}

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

// The change that sets the key to the value; every other byte stays.
filesave::Edit with_value(std::string_view text, std::string_view section, std::string_view key, const std::string& value)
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

filesave::Edit file_edit(std::string_view raw, const std::string& section, const std::string& key, const std::string& value)
{
    const codepage::Encoding encoding = codepage::encoding_of(raw);
    if (encoding == codepage::Encoding::bytes)
        return with_value(raw, section, key, value);
    const bool big_endian = encoding == codepage::Encoding::utf16be;
    codepage::Utf16Decoder decoder(big_endian, true);
    std::string text;
    text.reserve(raw.size() / 2 * 3);
    decoder.decode(raw, text);
    decoder.finish(text);
    const filesave::Edit edit = with_value(text, codepage::to_utf8(section), codepage::to_utf8(key), codepage::to_utf8(value));
    text.replace(edit.begin, edit.end - edit.begin, edit.insert);
    std::string bytes = codepage::encode_utf16(text, big_endian);
    if (const std::optional<char> odd = decoder.odd_byte())
        bytes += *odd;
    return {0, raw.size(), std::move(bytes)};
}

}  // namespace settingstext
