/*
 * Converts settings text between windows-1250 bytes, UTF-8 and UTF-16. to_utf8 keeps valid UTF-8
 * as it is and otherwise reads every byte through the code-page table, and encoding_of picks
 * UTF-16 by its byte-order mark. Utf16Decoder carries a half-read byte and a pending high
 * surrogate between decode calls, so finish must follow the last piece. encode_utf16 goes the
 * other way, from UTF-8 to UTF-16.
 */
#include "settingsfile/codepage.h"

#include <glib.h>

namespace codepage {

namespace {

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

}  // namespace

char32_t cp1250_char(unsigned char b)
{
    // Bytes below 0x80 stand for themselves; higher ones index the table from 0x80.
    return b < 0x80 ? char32_t(b) : char32_t(cp1250_high[b - 0x80]);
}

void append_utf8(std::string& out, char32_t c)
{
    // Surrogate values are not rejected and take the three-byte branch. For example, 0x100 gives
    // 0xC4 0x80.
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

std::string to_utf8(std::string_view v)
{
    // A single invalid byte makes the whole value be reread as code-page bytes, including any
    // sequences that were valid UTF-8.
    if (g_utf8_validate(v.data(), static_cast<gssize>(v.size()), nullptr))
        return std::string(v);
    std::string out;
    out.reserve(v.size() * 2);
    for (const char ch : v)
        append_utf8(out, cp1250_char(static_cast<unsigned char>(ch)));
    return out;
}


Encoding encoding_of(std::string_view start)
{
    if (start.starts_with("\xFF\xFE"))
        return Encoding::utf16le;
    if (start.starts_with("\xFE\xFF"))
        return Encoding::utf16be;
    return Encoding::bytes;
}

void Utf16Decoder::decode(std::string_view bytes, std::string& out)
{
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // odd_ is -1 when no byte is pending. A first byte is held, even across calls, until its
        // partner arrives, so little-endian 0x41 then 0x00 makes unit 0x0041.
        if (odd_ < 0) {
            odd_ = b;
            continue;
        }
        unit(static_cast<char16_t>(big_endian_ ? (odd_ << 8 | b) : (b << 8 | odd_)), out);
        odd_ = -1;
    }
}

void Utf16Decoder::unit(char16_t u, std::string& out)
{
    if (high_) {
        if (u >= 0xDC00 && u <= 0xDFFF) {
            // A high 0xD83D and a low 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            append_utf8(out, 0x10000 + ((char32_t(high_) - 0xD800) << 10) + (u - 0xDC00));
            high_ = 0;
            return;
        }
        // The pending high surrogate had no pair, so it is emitted alone and the current unit is
        // then handled afresh.
        lone(std::exchange(high_, 0), out);
    }
    if (u >= 0xD800 && u <= 0xDBFF)
        high_ = u;
    else if (u >= 0xDC00 && u <= 0xDFFF)
        lone(u, out);
    else
        append_utf8(out, u);
}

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
        // A continuation byte or an invalid lead byte gets length 0, which fails the check below.
        std::size_t len = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        char32_t c = len == 1 ? lead : len == 2 ? (lead & 0x1F) : len == 3 ? (lead & 0x0F) : (lead & 0x07);
        bool whole = len > 0 && i + len <= text.size();
        for (std::size_t k = 1; whole && k < len; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            whole = (b & 0xC0) == 0x80;
            c = c << 6 | (b & 0x3F);
        }
        // On a bad or truncated sequence only the lead byte is consumed, as a code-page character,
        // and decoding resumes at the next byte.
        if (!whole || c > 0x10FFFF) {
            c = cp1250_char(lead);
            len = 1;
        }
        // 0x1F600 splits into 0xD83D and 0xDE00, so put only ever gets values up to 0xFFFF.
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

}  // namespace codepage
