/*
 * Makes text a page controls fit to be shown: shown_text decodes it with GLib's validating UTF-8
 * reader, passes each character through shown_char and re-encodes what comes out, stopping after
 * `most` characters; counted marks a line that repeats.
 */
#include "engine/pagetext.h"

#include <glib.h>

namespace pagetext {

namespace {

constexpr gunichar replacement = 0xFFFD;

bool changes_direction(gunichar c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

bool line_break(gunichar c)
{
    return c == '\n' || c == '\t' || c == 0x2028 || c == 0x2029;
}

// The character shown for c; 0 for none.
gunichar shown_char(gunichar c, bool lines)
{
    // "\r\n" is one break.
    if (c == '\r')
        return lines ? 0 : ' ';
    // Checked before the control test below, as tab and newline are themselves control characters
    // and would otherwise become U+FFFD.
    if (line_break(c))
        return lines ? (c == '\t' ? '\t' : '\n') : ' ';
    if (changes_direction(c) || g_unichar_type(c) == G_UNICODE_CONTROL)
        return replacement;
    return c;
}

void append(std::string& text, gunichar c)
{
    char bytes[6];
    text.append(bytes, g_unichar_to_utf8(c, bytes));
}

}  // namespace

std::string shown_text(std::string_view text, std::size_t most, bool lines)
{
    std::string result;
    std::size_t at = 0;
    // Each step counts as one shown character even when shown_char gives 0, as a carriage return
    // with lines does.
    for (std::size_t shown = 0; at < text.size() && shown < most; ++shown) {
        const gunichar c = g_utf8_get_char_validated(text.data() + at, static_cast<gssize>(text.size() - at));
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            // One byte that is no character, and on from the next.
            append(result, replacement);
            ++at;
            continue;
        }
        if (const gunichar shown_as = shown_char(c, lines))
            append(result, shown_as);
        at += static_cast<std::size_t>(g_utf8_skip[static_cast<unsigned char>(text[at])]);
    }
    // Bytes left unread mean the text was cut: for "abc" with most 2 the loop ends with at at 2,
    // giving "ab…".
    if (at < text.size())
        result += "…";
    return result;
}

std::string counted(const std::string& line, std::size_t count)
{
    // A count of 3 gives "line (3×)"; a count of 0 or 1 leaves the line bare.
    return count > 1 ? line + " (" + std::to_string(count) + "×)" : line;
}

}  // namespace pagetext
