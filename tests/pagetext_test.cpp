// A page's text as the program shows it: cut by characters, whatever it
// holds replaced where it could deceive, and repeated lines counted.
#include "engine/pagetext.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/casename.h"

namespace {

// One row of the table: the text given to shown_text, the most characters it may show, whether
// line breaks are kept, and what must come out.
struct TextCase {
    const char* what;
    std::string text;
    std::size_t most;
    // When false, each break becomes a space, so "a\r\nb" gives "a  b" with two spaces; when true,
    // "\r\n" and U+2029 each become a single "\n" and a tab is kept.
    bool lines;
    std::string expected;
};

class ShownText : public testing::TestWithParam<TextCase> {};

TEST_P(ShownText, IsWhatThePlaceHolds)
{
    const TextCase& c = GetParam();
    // Checks shown_text's whole output for each row: replacement, break handling and cutting all
    // happen in that one call.
    EXPECT_EQ(pagetext::shown_text(c.text, c.most, c.lines), c.expected);
}

// The UTF-8 form of U+FFFD. Each deceptive or invalid character in the rows below turns into one
// of these.
const std::string fffd = "\uFFFD";

INSTANTIATE_TEST_SUITE_P(
    Texts, ShownText,
    testing::Values(
        TextCase{"Czech text as it is", "Přihlášení do účtu", 200, false, "Přihlášení do účtu"},
        TextCase{"a right-to-left override", "\u202Emoc.evil", 200, false, fffd + "moc.evil"},
        TextCase{"every embedding, override, isolate and mark",
                 "a\u202Ab\u202Bc\u202Cd\u202De\u2066f\u2067g\u2068h\u2069i\u200Ej\u200Fk\u061Cl", 200, false,
                 "a" + fffd + "b" + fffd + "c" + fffd + "d" + fffd + "e" + fffd + "f" + fffd + "g" + fffd + "h" +
                     fffd + "i" + fffd + "j" + fffd + "k" + fffd + "l"},
        TextCase{"control characters", std::string("a\x01" "b\x7F" "c\x1B" "d\0e", 9), 200, false,
                 "a" + fffd + "b" + fffd + "c" + fffd + "d" + fffd + "e"},
        TextCase{"bytes that are not UTF-8", "a\xFF" "b\xC3(c\xC5", 200, false,
                 "a" + fffd + "b" + fffd + "(c" + fffd},
        TextCase{"breaks in one line", "a\nb\r\nc\td\u2028e", 200, false, "a b  c d e"},
        TextCase{"breaks in a message", "a\nb\r\nc\td\u2029e", 200, true, "a\nb\nc\td\ne"},
        TextCase{"as long as the place", "žluťoučký", 9, false, "žluťoučký"},
        TextCase{"longer, cut by characters", "žluťoučký kůň", 9, false, "žluťoučký…"},
        TextCase{"cut after a replaced byte", "\xFF\xFF\xFF", 2, false, fffd + fffd + "…"}));

TEST(ShownText, AnAddressOfMegabytesIsALine)
{
    // 8 << 20 is 8 MiB of 'A' after the prefix.
    const std::string address = "data:text/html," + std::string(8 << 20, 'A');
    // With no limit given, the text is cut at pagetext::line_chars characters and "…" is added.
    EXPECT_EQ(pagetext::shown_text(address), address.substr(0, pagetext::line_chars) + "…");
}

TEST(Counted, TheCountFollowsARepeatedLine)
{
    EXPECT_EQ(pagetext::counted("Zablokováno vyskakovací okno", 1), "Zablokováno vyskakovací okno");
    // A count of 299 is shown after the line as " (299×)"; a count of 1 leaves the line as it is.
    EXPECT_EQ(pagetext::counted("Zablokováno vyskakovací okno", 299), "Zablokováno vyskakovací okno (299×)");
}

}  // namespace
