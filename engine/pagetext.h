#pragma once
// Text a page controls (an address, a server's realm, a certificate's
// fields, a script's message) as the program shows it: never longer than
// its place can hold, and unable to turn the text around it or itself round.
// A page could otherwise fill the window's memory with one line of the
// bottom panel, or make "moc.evil" read "live.com".
#include <cstddef>
#include <string>
#include <string_view>

namespace pagetext {

// How many characters of a page's text the program shows at most: in a line
// (the bottom panel, a bar's question, a dialog's field) and in a page's own
// message of several lines (a script's alert).
constexpr std::size_t line_chars = 200;
constexpr std::size_t message_chars = 2000;

// The text as shown: at most `most` characters, then "…" when there were
// more; bytes that are not UTF-8, control characters and the characters that
// change the direction of text (overrides, embeddings, isolates, marks)
// each replaced by U+FFFD. With lines, line breaks and tabs stay (a carriage
// return goes); without, they become spaces. Only the part shown is read,
// however long the text.
std::string shown_text(std::string_view text, std::size_t most = line_chars, bool lines = false);

// A line of the bottom panel that has come `count` times in a row: the line
// once, the count after it when more than one.
std::string counted(const std::string& line, std::size_t count);

}  // namespace pagetext
