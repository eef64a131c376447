#include "engine/shownaddress.h"

#include <glib.h>

#include <algorithm>
#include <iterator>
#include <optional>

#include "engine/whereami.h"

namespace shownaddress {

namespace {

// Characters that pass for a delimiter of an address, or for a blank.
constexpr gunichar look_alikes[] = {
    0x2044, 0x2215, 0x29F8, 0xFF0F, 0x29F5, 0xFE68, 0xFF3C,          // slashes
    0xFE56, 0xFF1F, 0xFE5F, 0xFF03, 0xFE6B, 0xFF20,                  // ? # @
    0xA789, 0xFE13, 0xFE55, 0xFF1A, 0x2236, 0x0589,                  // colons
    0x2024, 0xFE52, 0xFF0E, 0x3002, 0xFF61, 0x00B7, 0x2027,          // dots
    0xFE60, 0xFF06, 0xFE66, 0xFF1D, 0xFE6A, 0xFF05, 0x066A,          // & = %
    0x115F, 0x1160, 0x3164, 0xFFA0, 0x2800, 0x17B4, 0x17B5,          // blank letters
};

// The characters a code may stand for as themselves. Not the dot: codes of
// dots would read as "..", a step up the path.
bool unreserved(unsigned char c)
{
    return g_ascii_isalnum(c) || c == '-' || c == '_' || c == '~';
}

bool letter(gunichar c)
{
    return g_unichar_isalpha(c) || g_unichar_isdigit(c);
}

// Whether a character that came as codes may be shown as itself, after the
// character before it.
bool showable(gunichar c, gunichar before)
{
    switch (g_unichar_type(c)) {
    case G_UNICODE_CONTROL:
    case G_UNICODE_FORMAT:
    case G_UNICODE_UNASSIGNED:
    case G_UNICODE_PRIVATE_USE:
    case G_UNICODE_SURROGATE:
    case G_UNICODE_SPACE_SEPARATOR:
    case G_UNICODE_LINE_SEPARATOR:
    case G_UNICODE_PARAGRAPH_SEPARATOR:
        return false;
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
        // A mark without a letter to sit on would sit on a delimiter.
        return letter(before) && c != 0x034F && !(c >= 0x180B && c <= 0x180F) && !(c >= 0xFE00 && c <= 0xFE0F);
    default:
        break;
    }
    return std::find(std::begin(look_alikes), std::end(look_alikes), c) == std::end(look_alikes);
}

std::optional<unsigned char> code_at(std::string_view text, std::size_t i)
{
    if (i + 2 >= text.size() || text[i] != '%' || !g_ascii_isxdigit(text[i + 1]) || !g_ascii_isxdigit(text[i + 2]))
        return std::nullopt;
    return static_cast<unsigned char>(g_ascii_xdigit_value(text[i + 1]) * 16 + g_ascii_xdigit_value(text[i + 2]));
}

// How many bytes the UTF-8 character a lead byte starts has; 0 for a byte no
// character starts with.
std::size_t sequence_length(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// The path, query and fragment (or a whole address without a host) read.
std::string shown_rest(std::string_view rest)
{
    std::string shown;
    gunichar before = 0;
    std::size_t i = 0;
    while (i < rest.size()) {
        const std::optional<unsigned char> code = code_at(rest, i);
        if (!code) {
            // A character as it stands; the bytes after a UTF-8 lead belong to it.
            const auto byte = static_cast<unsigned char>(rest[i]);
            if (byte < 0x80) {
                before = byte;
            } else if (byte >= 0xC0) {
                const gunichar c = g_utf8_get_char_validated(rest.data() + i, static_cast<gssize>(rest.size() - i));
                before = c <= 0x10FFFF ? c : 0;
            }
            shown += rest[i++];
            continue;
        }
        if (*code < 0x80) {
            if (unreserved(*code))
                shown += static_cast<char>(*code);
            else
                shown += rest.substr(i, 3);
            before = unreserved(*code) ? *code : 0;
            i += 3;
            continue;
        }
        // The codes of one UTF-8 character, each of them a code.
        std::string bytes(1, static_cast<char>(*code));
        const std::size_t length = sequence_length(*code);
        for (std::size_t k = 1; k < length; ++k) {
            const std::optional<unsigned char> next = code_at(rest, i + 3 * k);
            if (!next)
                break;
            bytes += static_cast<char>(*next);
        }
        const gunichar c = length > 0 && bytes.size() == length && g_utf8_validate(bytes.data(), length, nullptr)
                               ? g_utf8_get_char(bytes.data())
                               : 0;
        if (c && showable(c, before)) {
            shown += bytes;
            before = c;
            i += 3 * length;
        } else {
            shown += rest.substr(i, 3);
            before = 0;
            i += 3;
        }
    }
    return shown;
}

// A letter of a host that reads as a Latin letter with its diacritics: one
// made of a plain letter and marks, or one of the Latin letters that carry
// their mark in them (a stroke, a ligature).
bool latin_with_diacritics(gunichar c)
{
    static constexpr gunichar own_marks[] = {0x00DF, 0x00E6, 0x00F8, 0x0153, 0x0111, 0x0142, 0x00FE, 0x00F0};
    if (std::find(std::begin(own_marks), std::end(own_marks), c) != std::end(own_marks))
        return true;
    if (g_unichar_get_script(c) != G_UNICODE_SCRIPT_LATIN)
        return false;
    gunichar parts[G_UNICHAR_MAX_DECOMPOSITION_LENGTH];
    const gsize n = g_unichar_fully_decompose(c, FALSE, parts, G_N_ELEMENTS(parts));
    if (n < 2 || parts[0] >= 0x80 || !g_ascii_isalpha(static_cast<char>(parts[0])))
        return false;
    for (gsize k = 1; k < n; ++k)
        if (g_unichar_type(parts[k]) != G_UNICODE_NON_SPACING_MARK)
            return false;
    return true;
}

}  // namespace

std::string shown_host(std::string_view host)
{
    const std::string name(host);
    gchar* lower = g_ascii_strdown(name.c_str(), -1);
    const bool encoded = g_str_has_prefix(lower, "xn--") || std::string_view(lower).find(".xn--") != std::string::npos;
    gchar* unicode = encoded ? g_hostname_to_unicode(lower) : nullptr;
    gchar* again = unicode ? g_hostname_to_ascii(unicode) : nullptr;
    // Shown only when it names the very same host again.
    bool latin = again && g_ascii_strcasecmp(again, lower) == 0 && g_utf8_validate(unicode, -1, nullptr);
    for (const gchar* p = unicode; latin && *p; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        latin = c < 0x80 ? g_ascii_isalnum(static_cast<char>(c)) || c == '-' || c == '.' : latin_with_diacritics(c);
    }
    std::string shown = latin ? std::string(unicode) : name;
    g_free(again);
    g_free(unicode);
    g_free(lower);
    return shown;
}

std::string shown(std::string_view uri)
{
    const whereami::AddressParts parts = whereami::address_parts(uri);
    return parts.before + shown_host(parts.subdomains + parts.domain) + shown_rest(parts.after);
}

}  // namespace shownaddress
