#pragma once
// Test cases print as their name, or else as what they are about, so that a
// case's test reads as it rather than as the bytes of its object. In the
// unnamed namespace, which each test file shares with its cases, so that the
// test framework finds it.
#include <ostream>
#include <string>

namespace {
// A text as a case's name: blanks at either end and control characters
// spelt out (\x09), so that the name shows them and stays on one line.
inline std::string case_text(const std::string& text)
{
    if (text.empty())
        return "(empty)";
    std::string name;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = text[i];
        const bool edge_blank = c == ' ' && (i == 0 || i + 1 == text.size());
        if (c < 0x20 || c == 0x7f || edge_blank) {
            static const char digits[] = "0123456789ABCDEF";
            name += "\\x";
            name += digits[c >> 4];
            name += digits[c & 15];
        } else {
            name += static_cast<char>(c);
        }
    }
    return name;
}

template <class Case>
    requires requires(const Case& c) { std::string(c.name); } || requires(const Case& c) { std::string(c.what); }
void PrintTo(const Case& c, std::ostream* os)
{
    if constexpr (requires { std::string(c.name); })
        *os << c.name;
    else
        *os << c.what;
}
}  // namespace
