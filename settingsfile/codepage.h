#pragma once
// The encodings a settings file comes in: UTF-8, the Czech Windows code page
// the old version wrote its values in, and UTF-16 with a byte-order mark.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace codepage {

// The character a byte stands for in windows-1250.
char32_t cp1250_char(unsigned char b);

// Any code point, lone surrogates included: text decoded from UTF-16 encodes
// back to the very same bytes.
void append_utf8(std::string& out, char32_t c);

// Values are UTF-8; a value that is not was written by the old Windows
// version in the Czech code page.
std::string to_utf8(std::string_view v);

// Windows' Notepad saves "Unicode" as UTF-16 with a byte-order mark; such a
// file is read as text and written back in its own encoding and byte order.
enum class Encoding { bytes, utf16le, utf16be };

Encoding encoding_of(std::string_view start);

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

    void decode(std::string_view bytes, std::string& out);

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
    void unit(char16_t u, std::string& out);

    void lone(char16_t u, std::string& out) { append_utf8(out, keep_lone_surrogates_ ? char32_t(u) : 0xFFFD); }

    bool big_endian_;
    bool keep_lone_surrogates_;
    int odd_ = -1;
    char16_t high_ = 0;
};

// UTF-8 (with any surrogates the decoder let through) to UTF-16. A byte that
// is not part of a sequence is a character of the code page, as in values.
std::string encode_utf16(std::string_view text, bool big_endian);

}  // namespace codepage
