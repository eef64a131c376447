/*
 * Tests TIniFile's reading, integer parsing, writing and refusal behaviour against files in a
 * fresh temporary directory for each test. Most groups are tables of cases fed to a TEST_P body,
 * which lays down a starting file, calls ReadString, ReadInteger, WriteString or WriteInteger, and
 * compares the answer or the exact bytes left on disk. A refused write must throw PlatformError
 * with "Unable to write to " plus the path, keep the old bytes and leave no extra file beside it.
 * The before-replace hook lets a test look at the directory while the new contents are ready but
 * have not yet replaced the file. Bodies that may block, or that change the user they run as, go
 * through in_child, which forks and hands back a string that is empty on success.
 */
#include "settingsfile/settings.h"

#include "settingsfile/error.h"
#include "tests/casename.h"
#include "tests/testfiles.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

using namespace std::string_literals;

namespace {

// Fixed 32-bit bounds, the same type the ReadInteger and WriteInteger cases compare against, so
// the edge cases do not depend on the width of int.
constexpr std::int32_t int_min = INT32_MIN;
constexpr std::int32_t int_max = INT32_MAX;





// Builds strings whose length in characters differs from their length in bytes. For example,
// repeat("č", 2048) is 2048 characters but 4096 bytes, which is what the 2047-character cap cases
// need.
std::string repeat(const std::string& s, std::size_t n)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += s;
    return out;
}


// The text in UTF-16 with its byte-order mark.
std::string utf16(const std::string& utf8, bool big_endian)
{
    // Receives the byte count of the output. UTF-16 of ASCII text is full of zero bytes, so the
    // length cannot be found by searching for a terminator.
    gsize written = 0;
    // The source length is passed explicitly, so embedded NULs such as in "ab\0cd"s are converted
    // too. An endianness-specific target name produces no byte-order mark, so one is prepended
    // below.
    gchar* converted = g_convert(utf8.data(), static_cast<gssize>(utf8.size()), big_endian ? "UTF-16BE" : "UTF-16LE",
                                 "UTF-8", nullptr, &written, nullptr);
    // A failed conversion throws while the case table is being built, so a bad literal stops the
    // suite instead of yielding a wrong case.
    if (!converted)
        throw std::runtime_error("cannot convert to UTF-16: " + utf8);
    // FE FF marks big-endian and FF FE marks little-endian, matching the conversion chosen above.
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    out.append(converted, written);
    // The buffer belongs to glib, so it is released with g_free only after its bytes have been
    // copied into out.
    g_free(converted);
    return out;
}

// Each test gets its own TempDir. file depends on dir being built first, which holds only because
// dir is declared above it; swapping the two members would read an unconstructed object.
class SettingsTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string file = dir.path() + "/data.dat";
};

// Expects the write to be refused with the program's message and nothing of
// it left on disk.
void expect_write_refused(TIniFile& ini, const std::string& dir, const std::string& old_contents)
{
    // Only PlatformError is caught. Any other exception escapes and fails the calling test, and a
    // write that returns normally reaches ADD_FAILURE.
    try {
        ini.WriteString("Setting", "home_adress", "www.seznam.cz");
        ADD_FAILURE() << "the write to " << ini.FileName() << " was not refused";
    } catch (const PlatformError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + ini.FileName());
    }
    // The bytes must match exactly, so a partial or truncated write fails here even if it still
    // parses.
    EXPECT_EQ(read_file(ini.FileName()), old_contents);
    // dir is the folder that holds the file, and it must contain data.dat alone, with no temporary
    // file left by the refused attempt.
    EXPECT_EQ(list_dir(dir), std::vector<std::string>{"data.dat"});
}

// ---------------------------------------------------------------------------
// Reading

struct ReadCase {
    std::string name;
    std::optional<std::string> contents;  // no file at all when missing
    std::string section;
    std::string key;
    std::string expected;  // the default is "default"
};

class ReadStringTest : public SettingsTest, public ::testing::WithParamInterface<ReadCase> {};

// With contents missing, no file is created at all, which exercises the missing-file path instead
// of the empty-file one.
TEST_P(ReadStringTest, ReturnsValueOrDefault)
{
    const ReadCase& c = GetParam();
    if (c.contents)
        write_file(file, *c.contents);
    // A new TIniFile for each case, so nothing read before can affect the answer.
    EXPECT_EQ(TIniFile(file).ReadString(c.section, c.key, "default"), c.expected);
}

std::vector<ReadCase> read_cases()
{
    // The 10-byte header; the piece-boundary cases below compute their offsets from its size.
    const std::string s = "[Setting]\n";
    // The cases expect at most 2047 characters back, counted in characters rather than bytes. For
    // example, 2048 'a's read back as 2047, and 2048 two-byte "č"s read back as 2047 of them,
    // which is 4094 bytes.
    const std::string a2047 = std::string(2047, 'a');
    // The "across pieces" cases put a boundary at byte 65536. key_across_pieces has 10 + 65524
    // bytes before "k=", so "k=" fills bytes 65534–65535 and "v\n" begins the next piece.
    // utf16le_pair_across_pieces puts the four-byte emoji at bytes 65534–65537.
    return {
        {"missing_file", std::nullopt, "Setting", "k", "default"},
        {"empty_file", "", "Setting", "k", "default"},
        {"plain_value", s + "home_adress=www.seznam.cz\n", "Setting", "home_adress", "www.seznam.cz"},
        {"empty_value", s + "k=\n", "Setting", "k", ""},
        {"blank_value", s + "k= \t \n", "Setting", "k", ""},
        {"missing_key", s + "other=1\n", "Setting", "k", "default"},
        {"longer_keys_do_not_match", s + "kk=1\nk2=2\n", "Setting", "k", "default"},
        {"longer_section_does_not_match", "[Settings]\nk=1\n", "Setting", "k", "default"},
        {"double_quotes", s + "k=\"a b\"\n", "Setting", "k", "a b"},
        {"single_quotes", s + "k='a b'\n", "Setting", "k", "a b"},
        {"quotes_keep_inner_blanks", s + "k= \" a \" \n", "Setting", "k", " a "},
        {"empty_quotes", s + "k=\"\"\n", "Setting", "k", ""},
        {"mismatched_quotes", s + "k=\"a b'\n", "Setting", "k", "\"a b'"},
        {"lone_quote", s + "k=\"\n", "Setting", "k", "\""},
        {"opening_quote_only", s + "k=\"abc\n", "Setting", "k", "\"abc"},
        {"inner_quotes", s + "k=a \"b\" c\n", "Setting", "k", "a \"b\" c"},
        {"blanks_around_names_and_value", " \t[ Setting ]\t \n \t k \t= \t v  x \t \n", "Setting", "k", "v  x"},
        {"value_with_equals_sign", s + "k=a=b\n", "Setting", "k", "a=b"},
        {"crlf", "[Setting]\r\nk=v\r\nj=w\r\n", "Setting", "k", "v"},
        {"crlf_empty_value", "[Setting]\r\nk=\r\n", "Setting", "k", ""},
        {"crlf_quoted_value", "[Setting]\r\nk=\"v \"\r\n", "Setting", "k", "v "},
        {"crlf_blank_before_cr", "[Setting]\r\nk=v \r\n", "Setting", "k", "v"},
        {"cr_at_end_of_file", "[Setting]\r\nk=v\r", "Setting", "k", "v"},
        {"no_final_newline", s + "k=v", "Setting", "k", "v"},
        {"section_name_case", "[sEtTiNg]\nk=v\n", "Setting", "k", "v"},
        {"key_name_case", s + "HOME_Adress=v\n", "Setting", "home_adress", "v"},
        {"key_in_other_section", "[Other]\nk=v\n[Setting]\nj=1\n", "Setting", "k", "default"},
        {"key_after_section_ended", "[Setting]\nj=1\n[Other]\nk=v\n", "Setting", "k", "default"},
        {"key_before_any_section", "k=v\n[Setting]\n", "Setting", "k", "default"},
        {"comments_skipped", s + ";k=c\n \t; k=d\nk=v\n", "Setting", "k", "v"},
        {"commented_key_only", s + ";k=c\n", "Setting", "k", "default"},
        {"commented_section_header", "[Other]\n;[Setting]\nk=v\n", "Setting", "k", "default"},
        {"unterminated_section_header", "[Setting\nk=v\n", "Setting", "k", "default"},
        {"byte_order_mark", "\xEF\xBB\xBF[Setting]\nk=v\n", "Setting", "k", "v"},
        {"section_twice_key_in_second", "[Setting]\na=1\n[Other]\nk=o\n[Setting]\nk=2\n", "Setting", "k", "2"},
        {"section_twice_key_in_both", "[Setting]\nk=1\n[Setting]\nk=2\n", "Setting", "k", "1"},
        {"key_twice", s + "k=1\nk=2\n", "Setting", "k", "1"},
        {"value_of_2047_chars", s + "k=" + a2047 + "\n", "Setting", "k", a2047},
        {"value_of_2048_chars", s + "k=" + a2047 + "b\n", "Setting", "k", a2047},
        {"value_of_5000_chars", s + "k=" + std::string(5000, 'a') + "\n", "Setting", "k", a2047},
        {"quoted_value_of_2048_chars", s + "k=\"" + a2047 + "b\"\n", "Setting", "k", a2047},
        {"two_byte_value_of_2048_chars", s + "k=" + repeat("č", 2048) + "\n", "Setting", "k", repeat("č", 2047)},
        {"mixed_width_value_of_2048_chars", s + "k=a" + repeat("€", 2047) + "\n", "Setting", "k",
         "a" + repeat("€", 2046)},
        {"cp1250_home_page", s + "k=Domovsk\xE1 str\xE1nka\n", "Setting", "k", "Domovská stránka"},
        {"cp1250_s_caron", s + "k=\x9Akoda\n", "Setting", "k", "škoda"},
        {"cp1250_small_letters", s + "k=P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2 \xFAp\xECl \xEF\xE1" "belsk\xE9 \xF3" "dy\n",
         "Setting", "k", "Příliš žluťoučký kůň úpěl ďábelské ódy"},
        {"cp1250_capitals", s + "k=\x8A\x8E\xC8\xD8\xCC\xD9\xCF\x8D\xD2\xC1\xC9\xCD\xD3\xDA\xDD\n", "Setting", "k",
         "ŠŽČŘĚŮĎŤŇÁÉÍÓÚÝ"},
        {"cp1250_value_of_2048_chars", s + "k=" + std::string(2048, '\xE1') + "\n", "Setting", "k",
         repeat("á", 2047)},
        {"cp1250_undefined_byte", s + "k=a\x81z\n", "Setting", "k", "a\xC2\x81z"},
        {"utf8_kept", s + "k=Domovská stránka\n", "Setting", "k", "Domovská stránka"},
        {"cut_utf8_sequence_is_cp1250", s + "k=ab\xC4\n", "Setting", "k", "abÄ"},
        {"nul_ends_value", s + "k=ab\0cd\nj=2\n"s, "Setting", "k", "ab"},
        {"nul_leaves_next_lines", s + "k=ab\0cd\nj=2\n"s, "Setting", "j", "2"},
        {"nul_before_equals_sign", s + "k\0=v\n"s, "Setting", "k", "default"},
        {"nul_inside_quotes", s + "k=\"ab\0cd\"\n"s, "Setting", "k", "\"ab"},
        {"binary_junk", binary_junk(), "Setting", "k", "default"},
        {"binary_junk_then_section", binary_junk() + "\n[Setting]\nk=v\n", "Setting", "k", "v"},
        // Files read a piece at a time: lines longer than a piece, and lines
        // that straddle two.
        {"long_junk_line_before_key", s + std::string(300000, 'x') + "\nk=v\n", "Setting", "k", "v"},
        {"long_comment_before_key", s + ";" + std::string(300000, 'k') + "\nk=v\n", "Setting", "k", "v"},
        {"long_other_key_before_key", s + "j=" + std::string(300000, 'y') + "\nk=v\n", "Setting", "k", "v"},
        {"long_blanks_before_key", s + std::string(300000, ' ') + "k=v\n", "Setting", "k", "v"},
        {"long_name_before_nul", s + "k" + std::string(300000, ' ') + "\0=v\nk=w\n"s, "Setting", "k", "w"},
        {"long_value_cut", s + "k=" + std::string(300000, 'a') + "\n", "Setting", "k", a2047},
        {"long_quoted_value", s + "k=\"" + std::string(300000, 'a') + "\"\n", "Setting", "k", a2047},
        {"long_section_header", "[Setting" + std::string(300000, ' ') + "]\nk=v\n", "Setting", "k", "v"},
        {"header_after_long_line", "[Other]\nk=o\n" + std::string(300000, 'x') + "\n[Setting]\nk=v\n", "Setting",
         "k", "v"},
        {"key_across_pieces", s + std::string(65536 - s.size() - 2, '\n') + "k=v\n", "Setting", "k", "v"},
        {"header_across_pieces", std::string(65533, '\n') + "[Setting]\nk=v\n", "Setting", "k", "v"},
        {"many_empty_lines", s + std::string(1 << 20, '\n') + "k=v\n", "Setting", "k", "v"},
        {"many_empty_crlf_lines", "[Setting]\r\n" + repeat("\r\n", 200000) + "k=v\r\n", "Setting", "k", "v"},
        // UTF-16 with a byte-order mark, as Windows' Notepad saves "Unicode".
        {"utf16le", utf16("[Setting]\r\nk=Domovská stránka\r\n", false), "Setting", "k", "Domovská stránka"},
        {"utf16be", utf16("[Setting]\r\nk=Domovská stránka\r\n", true), "Setting", "k", "Domovská stránka"},
        {"utf16le_surrogate_pair", utf16("[Setting]\nk=a😀b\n", false), "Setting", "k", "a😀b"},
        {"utf16be_surrogate_pair", utf16("[Setting]\nk=a😀b\n", true), "Setting", "k", "a😀b"},
        {"utf16le_lone_surrogate", utf16("[Setting]\nk=a", false) + "\x00\xD8"s + utf16("b\n", false).substr(2),
         "Setting", "k", "a\uFFFDb"},
        {"utf16le_odd_length", utf16("[Setting]\nk=v", false) + "\n", "Setting", "k", "v"},
        {"utf16le_pair_across_pieces", utf16("[Setting]\n" + std::string(32753, 'x') + "\nk=😀\n", false), "Setting",
         "k", "😀"},
        {"utf16le_long_line_before_key", utf16("[Setting]\n" + repeat("č", 100000) + "\nk=v\n", false), "Setting",
         "k", "v"},
        {"utf16le_nul_ends_value", utf16("[Setting]\nk=ab\0cd\n"s, false), "Setting", "k", "ab"},
        {"utf16_bom_only", "\xFF\xFE", "Setting", "k", "default"},
    };
}

// The generator names each test after its case, so names must be unique and made only of letters,
// digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Settings, ReadStringTest, ::testing::ValuesIn(read_cases()),
                         [](const auto& info) { return info.param.name; });

// A directory where the file should be gives defaults for both the string read and the integer
// read, rather than an exception.
TEST_F(SettingsTest, DirectoryInPlaceOfFileReadsDefaults)
{
    std::filesystem::create_directory(file);
    TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("Setting", "k", "default"), "default");
    EXPECT_EQ(ini.ReadInteger("Setting", "k", 220), 220);
}

// ---------------------------------------------------------------------------
// Integers

struct IntCase {
    std::string name;
    std::optional<std::string> value;  // the key is missing when there is none
    std::int32_t expected;             // the default is 1234
};

class ReadIntegerTest : public SettingsTest, public ::testing::WithParamInterface<IntCase> {};

TEST_P(ReadIntegerTest, ConvertsOrGivesDefault)
{
    const IntCase& c = GetParam();
    // When there is no value, another key keeps the section present, so only the key is missing.
    // The quoted values in the table keep a leading blank or tab, which the reader would otherwise
    // trim.
    write_file(file, c.value ? "[Setting]\nv=" + *c.value + "\n" : "[Setting]\nother=5\n");
    EXPECT_EQ(TIniFile(file).ReadInteger("Setting", "v", 1234), c.expected);
}

// The table shows the accepted forms. Decimal must fit int32, while $ or 0x hex takes any 32-bit
// pattern, so $FFFFFFFF gives -1 and $80000000 gives INT32_MIN. A minus sign may precede $ but not
// 0x, and a sign after $ or anything after the digits gives the default.
INSTANTIATE_TEST_SUITE_P(
    Settings, ReadIntegerTest,
    ::testing::ValuesIn(std::vector<IntCase>{
        {"missing_key", std::nullopt, 1234},
        {"decimal", "40", 40},
        {"dollar_hex", "$28", 40},
        {"lower_0x_hex", "0x28", 40},
        {"upper_0X_hex", "0X28", 40},
        {"lower_case_hex_digits", "$ff", 255},
        {"leading_blank", "\" 40\"", 40},
        {"leading_tab_and_sign", "\"\t-12\"", -12},
        {"negative", "-5", -5},
        {"plus_sign", "+7", 7},
        {"three_digits", "300", 300},
        {"zero", "0", 0},
        {"leading_zeros", "007", 7},
        {"hex_zero", "0x0", 0},
        {"hex_leading_zeros", "$0000000028", 40},
        {"letters", "abc", 1234},
        {"empty", "", 1234},
        {"bare_0x", "0x", 1234},
        {"bare_dollar", "$", 1234},
        {"bare_minus", "-", 1234},
        {"bare_plus", "+", 1234},
        {"double_sign", "--5", 1234},
        {"largest", "2147483647", int_max},
        {"one_past_largest", "2147483648", 1234},
        {"smallest", "-2147483648", int_min},
        {"one_past_smallest", "-2147483649", 1234},
        {"many_digits", "99999999999999999999", 1234},
        {"hex_all_ones", "$FFFFFFFF", -1},
        {"hex_largest", "$7FFFFFFF", int_max},
        {"hex_sign_bit", "$80000000", int_min},
        {"hex_too_large", "$100000000", 1234},
        {"negative_hex", "-$28", -40},
        {"sign_after_dollar", "$-28", 1234},
        {"bad_hex_digit", "0xG", 1234},
        {"0x_after_blank", "\" 0x28\"", 1234},
        {"0x_after_sign", "-0x28", 1234},
        {"trailing_letters", "40abc", 1234},
        {"inner_blank", "4 0", 1234},
    }),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Writing

struct Write {
    std::string section;
    std::string key;
    // The alternative held selects WriteString with ReadString, or WriteInteger with ReadInteger,
    // in GivesExactContents.
    std::variant<std::string, std::int32_t> value;
};

struct WriteCase {
    std::string name;
    std::optional<std::string> before;  // no file at all when missing
    std::vector<Write> writes;
    std::string after;
};

class WriteTest : public SettingsTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteTest, GivesExactContents)
{
    const WriteCase& c = GetParam();
    if (c.before)
        write_file(file, *c.before);
    TIniFile ini(file);
    // Each write is read back at once through the same object, so it must see its own writes
    // before the file's final bytes are compared.
    for (const Write& w : c.writes) {
        if (const auto* text = std::get_if<std::string>(&w.value)) {
            ini.WriteString(w.section, w.key, *text);
            EXPECT_EQ(ini.ReadString(w.section, w.key, "default"), *text) << w.key;
        } else {
            const std::int32_t number = std::get<std::int32_t>(w.value);
            ini.WriteInteger(w.section, w.key, number);
            EXPECT_EQ(ini.ReadInteger(w.section, w.key, 1234), number) << w.key;
        }
    }
    EXPECT_EQ(read_file(file), c.after);
    // No temporary file may survive a successful write.
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"data.dat"});
}

// Literals with the s suffix pick the string alternative and bare numbers pick int32. The cases
// show that a replaced key keeps its place and takes the spelling given, and that a new key goes
// after the section's last key, before the comments or blank lines ahead of the next section. A
// missing section is appended at the end, and line endings and a leading byte-order mark follow
// the existing file.
INSTANTIATE_TEST_SUITE_P(
    Settings, WriteTest,
    ::testing::ValuesIn(std::vector<WriteCase>{
        {"first_write", std::nullopt, {{"Setting", "FirstRunned", "1"s}}, "[Setting]\nFirstRunned=1\n"},
        {"first_run_sequence",
         std::nullopt,
         {{"Setting", "FirstRunned", "1"s},
          {"Setting", "home_adress", "blank"s},
          {"Setting", "alphablend", "0"s},
          {"Setting", "alphablendvalue", 220}},
         "[Setting]\nFirstRunned=1\nhome_adress=blank\nalphablend=0\nalphablendvalue=220\n"},
        {"empty_file", "", {{"Setting", "k", "v"s}}, "[Setting]\nk=v\n"},
        {"replace_keeps_everything_else",
         "; KormoLENS\n\n[Other]\nhome_adress=other\n\n[Setting]\n  HOME_ADRESS = old \nalphablend=0\n; note\n\n"
         "[Last]\nz=1\n",
         {{"Setting", "home_adress", "www.seznam.cz"s}},
         "; KormoLENS\n\n[Other]\nhome_adress=other\n\n[Setting]\nhome_adress=www.seznam.cz\nalphablend=0\n; note\n\n"
         "[Last]\nz=1\n"},
        {"replace_twice", "[Setting]\na=1\nb=2\nc=3\n", {{"Setting", "b", "x"s}, {"Setting", "b", "y"s}},
         "[Setting]\na=1\nb=y\nc=3\n"},
        {"replace_first_of_two_keys", "[Setting]\nk=1\nk=2\n", {{"Setting", "k", "3"s}}, "[Setting]\nk=3\nk=2\n"},
        {"replace_in_repeated_section", "[Setting]\na=1\n[Other]\nk=o\n[Setting]\nk=2\n", {{"Setting", "k", "3"s}},
         "[Setting]\na=1\n[Other]\nk=o\n[Setting]\nk=3\n"},
        {"key_spelled_as_given", "[setting]\nHOME_ADRESS=x\n", {{"Setting", "home_adress", "y"s}},
         "[setting]\nhome_adress=y\n"},
        {"append_before_next_section", "[Setting]\na=1\n; end\n\n[Other]\nb=2\n", {{"Setting", "c", "3"s}},
         "[Setting]\na=1\nc=3\n; end\n\n[Other]\nb=2\n"},
        {"append_under_bare_header", "[Setting]\n[Other]\nb=2\n", {{"Setting", "c", "3"s}},
         "[Setting]\nc=3\n[Other]\nb=2\n"},
        {"append_to_first_of_repeated_sections", "[Setting]\na=1\n[Setting]\nb=2\n", {{"Setting", "c", "3"s}},
         "[Setting]\na=1\nc=3\n[Setting]\nb=2\n"},
        {"append_after_unterminated_key", "[Setting]\na=1", {{"Setting", "c", "3"s}}, "[Setting]\na=1\nc=3\n"},
        {"append_after_unterminated_header", "[Setting]", {{"Setting", "c", "3"s}}, "[Setting]\nc=3\n"},
        {"missing_section_appended", "[Other]\nb=2\n", {{"Setting", "k", "v"s}}, "[Other]\nb=2\n[Setting]\nk=v\n"},
        {"missing_section_after_unterminated_line", "[Other]\nb=2", {{"Setting", "k", "v"s}},
         "[Other]\nb=2\n[Setting]\nk=v\n"},
        {"crlf_stays_crlf",
         "[Setting]\r\na=1\r\n[Other]\r\nb=2\r\n",
         {{"Setting", "a", "2"s}, {"Setting", "c", "3"s}, {"New", "k", "v"s}},
         "[Setting]\r\na=2\r\nc=3\r\n[Other]\r\nb=2\r\n[New]\r\nk=v\r\n"},
        {"crlf_unterminated_last_line", "[Setting]\r\na=1", {{"Setting", "c", "3"s}}, "[Setting]\r\na=1\r\nc=3\r\n"},
        {"byte_order_mark_kept", "\xEF\xBB\xBF[Setting]\na=1\n", {{"Setting", "a", "2"s}},
         "\xEF\xBB\xBF[Setting]\na=2\n"},
        {"byte_order_mark_only", "\xEF\xBB\xBF", {{"Setting", "k", "v"s}}, "\xEF\xBB\xBF[Setting]\nk=v\n"},
        {"cp1250_and_nul_neighbours_kept", "[Setting]\nhome_adress=Domovsk\xE1\nj=a\0b\nk=1\n"s,
         {{"Setting", "k", "2"s}}, "[Setting]\nhome_adress=Domovsk\xE1\nj=a\0b\nk=2\n"s},
        {"line_with_nul_replaced_whole", "[Setting]\nk=1\0junk\nz=9\n"s, {{"Setting", "k", "2"s}},
         "[Setting]\nk=2\nz=9\n"},
        {"utf8_value", std::nullopt, {{"Setting", "home_adress", "Domovská stránka"s}},
         "[Setting]\nhome_adress=Domovská stránka\n"},
        {"values_quoted_when_reading_would_change_them",
         std::nullopt,
         {{"Setting", "blanks", " x "s}, {"Setting", "quoted", "\"q\""s}, {"Setting", "single", "'"s},
          {"Setting", "empty", ""s}},
         "[Setting]\nblanks=\" x \"\nquoted=\"\"q\"\"\nsingle='\nempty=\n"},
        {"integers_in_decimal", std::nullopt, {{"Setting", "min", int_min}, {"Setting", "neg", -1}},
         "[Setting]\nmin=-2147483648\nneg=-1\n"},
    }),
    [](const auto& info) { return info.param.name; });

TEST_F(SettingsTest, LineBreakInValueCannotAddLines)
{
    TIniFile ini(file);
    // The expected file shows the value cut at its first line break, so the injected key and
    // section never become lines of their own.
    ini.WriteString("Setting", "home_adress", "www.seznam.cz\nalphablend=1\r\n[Evil]");
    EXPECT_EQ(read_file(file), "[Setting]\nhome_adress=www.seznam.cz\n");
    // The default comes back, confirming that no alphablend key was created from the value.
    EXPECT_EQ(ini.ReadString("Setting", "alphablend", "0"), "0");
}

TEST_F(SettingsTest, ReplacementKeepsPermissionBits)
{
    write_file(file, "[Setting]\nk=1\n");
    // 0640 is not a mode a default creation gives here, so keeping it shows the mode was carried
    // over.
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    TIniFile(file).WriteString("Setting", "k", "2");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(SettingsTest, NewFileGetsDefaultPermissions)
{
    // The umask is fixed so the expected 0644 does not depend on the environment, and it is
    // restored right after the write.
    const mode_t mask = umask(022);
    TIniFile(file).WriteString("Setting", "k", "1");
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// ---------------------------------------------------------------------------
// Failures

TEST_F(SettingsTest, ReadOnlyFileIsNotWritten)
{
    const std::string old = "[Setting]\nhome_adress=blank\n";
    write_file(file, old);
    // Read-only for every class, so opening the file for writing is refused.
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    TIniFile ini(file);
    expect_write_refused(ini, dir.path(), old);
}


TEST_F(SettingsTest, ReadOnlyFileSystemIsNotWritten)
{
    // A folder without write permission does not stop a writable file from
    // being written (WriteInPlaceTest); a read-only file system does.
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a file system needs root";
    const std::string old = "[Setting]\nhome_adress=blank\n";
    const std::string ro = dir.path() + "/ro";
    ASSERT_EQ(mkdir(ro.c_str(), 0755), 0);
    // A small tmpfs of its own, so it can be remounted read-only without touching the rest of the
    // system.
    if (mount("tmpfs", ro.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    Mount mounted(ro);
    const std::string ro_file = ro + "/data.dat";
    // Written while the mount is still writable, so the file holds the old contents before the
    // remount.
    write_file(ro_file, old);
    // Remounting read-only blocks both replacing the file and writing it in place, unlike a folder
    // without write permission.
    if (mount("tmpfs", ro.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        GTEST_SKIP() << "cannot remount the tmpfs read-only: " << std::strerror(errno);
    TIniFile ini(ro_file);
    // ro is passed as the folder to list, since the file lives there and not in dir.
    expect_write_refused(ini, ro, old);
}

TEST_F(SettingsTest, MissingDirectoryIsReported)
{
    TIniFile ini(dir.path() + "/none/data.dat");
    try {
        ini.WriteString("Setting", "k", "v");
        ADD_FAILURE() << "the write was not refused";
    } catch (const PlatformError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + dir.path() + "/none/data.dat");
    }
    // The temporary directory stays empty: neither the missing folder nor any temporary file is
    // created.
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{});
}

TEST_F(SettingsTest, FileSizeLimitLeavesOldFile)
{
    const std::string old = "[Setting]\nhome_adress=blank\n";
    write_file(file, old);

    // The limit holds for the child only; the test process keeps its own.
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    // The limit and the ignored signal are set only in the child. Ignoring SIGXFSZ makes a write
    // past the limit fail with an error instead of killing the process.
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        // 1024 bytes is far below the 8192-byte value, so the new contents cannot be written out.
        const rlimit limit{1024, 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(10);
        int code = 1;
        try {
            TIniFile(file).WriteString("Setting", "home_adress", std::string(8192, 'x'));
        } catch (const PlatformError& e) {
            code = std::string(e.what()) == "Unable to write to " + file ? 0 : 2;
        } catch (...) {
            code = 3;
        }
        // Reading is not limited by RLIMIT_FSIZE, so the child can check the old bytes itself
        // before reporting.
        if (code == 0 && read_file(file) != old)
            code = 4;
        if (code == 0 && list_dir(dir.path()) != std::vector<std::string>{"data.dat"})
            code = 5;
        // _exit ends the child without running the test framework's exit handlers or flushing its
        // buffers a second time.
        _exit(code);
    }

    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    // Indexed by the child's exit code; code 10 is out of range and is shown as the limit failure.
    const char* what[] = {"",
                          "the write was not refused",
                          "the message is wrong",
                          "another exception was raised",
                          "the old file changed",
                          "a temporary file was left behind"};
    const int code = WEXITSTATUS(status);
    // Any non-zero code fails, and its text names which check the child stopped at.
    EXPECT_EQ(code, 0) << (code > 0 && code <= 5 ? what[code] : "the limit could not be set");
}

TEST_F(SettingsTest, InterruptedWriteLeavesOldFileWhole)
{
    const std::string old = "[Setting]\nhome_adress=blank\n";
    write_file(file, old);
    TIniFile ini(file);
    // The hook runs after the new contents are prepared and before they replace the file, so
    // throwing there simulates a write cut off at its last step.
    ini.SetBeforeReplaceHook([] { throw std::runtime_error("interrupted"); });
    // The hook's own exception comes out unchanged, not wrapped as a PlatformError.
    EXPECT_THROW(ini.WriteString("Setting", "home_adress", "www.seznam.cz"), std::runtime_error);
    EXPECT_EQ(read_file(file), old);
    // The prepared temporary file is removed even though the write was abandoned.
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"data.dat"});
}

TEST_F(SettingsTest, NewContentsAreCompleteBeforeTheyReplaceTheFile)
{
    const std::string old = "[Setting]\nhome_adress=blank\n";
    const std::string updated = "[Setting]\nhome_adress=www.seznam.cz\n";
    write_file(file, old);
    TIniFile ini(file);
    int calls = 0;
    ini.SetBeforeReplaceHook([&] {
        ++calls;
        // At hook time the settings name still holds the old bytes.
        EXPECT_EQ(read_file(file), old);
        std::vector<std::string> names = list_dir(dir.path());
        names.erase(std::remove(names.begin(), names.end(), "data.dat"), names.end());
        // Exactly one other file exists, and it already holds the complete new contents.
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(read_file(dir.path() + "/" + names[0]), updated);
    });
    ini.WriteString("Setting", "home_adress", "www.seznam.cz");
    // One hook call per write.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(read_file(file), updated);
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"data.dat"});
}

TEST_F(SettingsTest, WriteRemovesTemporariesLeftByKilledWriters)
{
    write_file(file, "[Setting]\nFirstRunned=1\n");
    const std::string stale = dir.path() + "/.data.dat.AbC123";
    const std::string recent = dir.path() + "/.data.dat.XyZ789";
    const std::string other = dir.path() + "/.data.dat.notmine";
    for (const auto& path : {stale, recent, other})
        write_file(path, "[Setting]\nhome_adress=half");
    // One hour old makes these files stale; recent keeps its fresh time.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(stale, old);
    std::filesystem::last_write_time(other, old);

    // Any write, even to an unrelated key, triggers the cleanup.
    TIniFile(file).WriteString("Setting", "home_adress", "blank");

    // Only an old temporary of this file's own pattern goes; one that may
    // still be written by another instance stays.
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{".data.dat.XyZ789", ".data.dat.notmine", "data.dat"}));
}

// ---------------------------------------------------------------------------
// Odd files and odd places

// Runs the body in a child process that is killed after a few seconds, so
// that a body that blocks fails the test instead of hanging it. The answer is
// empty when all went well, else what went wrong; "skip: ..." when the body
// could not be run here.
std::string in_child(const std::function<std::string()>& body)
{
    // The child gets SIGALRM after this many seconds. Its default action ends the process, which
    // the parent reports as blocked.
    constexpr unsigned seconds = 10;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return "pipe failed";
    const pid_t pid = fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0) {
        close(out[0]);
        // Failed EXPECTs inside the child would never reach the parent's test results, so bodies
        // report through the returned string instead.
        alarm(seconds);
        std::string answer;
        try {
            answer = body();
        } catch (const std::exception& e) {
            answer = std::string("exception: ") + e.what();
        } catch (...) {
            answer = "unknown exception";
        }
        // The whole answer goes in one write, and the pipe is closed when the child exits.
        const ssize_t n = write(out[1], answer.data(), answer.size());
        _exit(n == static_cast<ssize_t>(answer.size()) ? 0 : 1);
    }
    // The parent closes its copy of the write end, so the read loop sees end of file once the
    // child exits; otherwise it would wait forever.
    close(out[1]);
    std::string answer;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        answer.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Only death by a signal overrides the answer; an exit with status 1 still returns whatever
    // text arrived.
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGALRM ? "blocked for " + std::to_string(seconds) + " s"
                                           : "killed by signal " + std::to_string(WTERMSIG(status));
    return answer;
}

// The answer of a write that must be refused with the program's message.
std::string refusal(TIniFile& ini)
{
    // Returns an empty string on the expected refusal, so the result can be handed straight back
    // from an in_child body.
    try {
        ini.WriteString("Setting", "home_adress", "www.seznam.cz");
        return "the write was not refused";
    } catch (const PlatformError& e) {
        const std::string expected = "Unable to write to " + ini.FileName();
        return e.what() == expected ? "" : "the message was: " + std::string(e.what());
    }
}

struct NonRegularCase {
    std::string name;
    // Returns 0 or -1 like the system calls it wraps, so errno explains a failure.
    std::function<int(const std::string& path)> make;
    mode_t type;  // what lstat says of the path, before and after
};

class NonRegularFileTest : public SettingsTest, public ::testing::WithParamInterface<NonRegularCase> {};

TEST_P(NonRegularFileTest, ReadsDefaultsAndRefusesWrites)
{
    const NonRegularCase& c = GetParam();
    ASSERT_EQ(c.make(file), 0) << std::strerror(errno);
    // Run in a child because opening a FIFO can block; the alarm turns a block into a failed
    // answer.
    EXPECT_EQ(in_child([&]() -> std::string {
                  TIniFile ini(file);
                  if (ini.ReadString("Setting", "home_adress", "blank") != "blank")
                      return "a value was read";
                  if (ini.ReadInteger("Setting", "alphablendvalue", 220) != 220)
                      return "a number was read";
                  return refusal(ini);
              }),
              "");
    // lstat does not follow links, so this checks that the FIFO, or the link itself, was left in
    // place rather than replaced by a regular file.
    struct stat st {};
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, NonRegularFileTest,
    ::testing::ValuesIn(std::vector<NonRegularCase>{
        // Opening a FIFO waits for a writer that never comes.
        {"fifo", [](const std::string& path) { return mkfifo(path.c_str(), 0666); }, S_IFIFO},
        {"link_to_device", [](const std::string& path) { return symlink("/dev/null", path.c_str()); }, S_IFLNK},
    }),
    [](const auto& info) { return info.param.name; });

struct LinkCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> links;  // link (in "app/") -> what it holds, data.dat first
    bool target_exists;
};

class SymbolicLinkTest : public SettingsTest, public ::testing::WithParamInterface<LinkCase> {};

// The settings file "app/data.dat" is a link to "real/settings.ini".
TEST_P(SymbolicLinkTest, SaveGoesToTheTargetAndTheLinkStays)
{
    const LinkCase& c = GetParam();
    const std::string app = dir.path() + "/app", real = dir.path() + "/real";
    const std::string link = app + "/data.dat", target = real + "/settings.ini";
    ASSERT_EQ(mkdir(app.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
    std::vector<std::string> app_names;
    for (const auto& [name, to] : c.links) {
        std::string text = to;
        // "@" stands for the temporary directory, which turns the case into an absolute link; only
        // the first one is replaced.
        if (const std::size_t at = text.find("@"); at != std::string::npos)
            text.replace(at, 1, dir.path());
        ASSERT_EQ(symlink(text.c_str(), (app + "/" + name).c_str()), 0);
        app_names.push_back(name);
    }
    // Sorted because list_dir's results are compared as sorted names throughout.
    std::sort(app_names.begin(), app_names.end());
    if (c.target_exists)
        write_file(target, "[Setting]\nk=1\n");
    // The link text is recorded so the test can show the save did not rewrite the link.
    const std::string link_text = std::filesystem::read_symlink(link).string();

    TIniFile ini(link);
    // The new contents wait in the target's folder, where one rename puts
    // them in place.
    int calls = 0;
    ini.SetBeforeReplaceHook([&] {
        ++calls;
        // During the save, the target's folder holds the temporary file, plus the target when it
        // exists. The link folder is untouched, so the final rename stays within one folder.
        EXPECT_EQ(list_dir(real).size(), c.target_exists ? 2u : 1u);
        EXPECT_EQ(list_dir(app), app_names);
    });
    ini.WriteString("Setting", "k", "2");

    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), link_text);
    EXPECT_EQ(read_file(target), "[Setting]\nk=2\n");
    EXPECT_EQ(ini.ReadString("Setting", "k", "default"), "2");
    // After the save, only the target remains in its folder.
    EXPECT_EQ(list_dir(real), std::vector<std::string>{"settings.ini"});
    EXPECT_EQ(list_dir(app), app_names);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SymbolicLinkTest,
    ::testing::ValuesIn(std::vector<LinkCase>{
        {"relative", {{"data.dat", "../real/settings.ini"}}, true},
        {"absolute", {{"data.dat", "@/real/settings.ini"}}, true},
        {"link_to_link", {{"data.dat", "hop"}, {"hop", "../real/settings.ini"}}, true},
        // A link to a file not yet there: the first save creates it.
        {"dangling", {{"data.dat", "../real/settings.ini"}}, false},
    }),
    [](const auto& info) { return info.param.name; });

TEST_F(SettingsTest, LinkLoopIsNotWritten)
{
    // A link that points to itself, so resolving it never ends.
    ASSERT_EQ(symlink("data.dat", file.c_str()), 0);
    TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("Setting", "k", "default"), "default");
    EXPECT_EQ(refusal(ini), "");
}

TEST_F(SettingsTest, HardLinkedFileIsUpdatedUnderEveryName)
{
    const std::string other = dir.path() + "/other.dat";
    write_file(file, "[Setting]\na=1\nk=1\nz=9\n");
    ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);

    TIniFile ini(file);
    // Longer, then shorter than before: the file grows and is cut back.
    for (const std::string& value : {"www.seznam.cz"s, ""s}) {
        ini.WriteString("Setting", "k", value);
        const std::string expected = "[Setting]\na=1\nk=" + value + "\nz=9\n";
        EXPECT_EQ(read_file(file), expected);
        EXPECT_EQ(read_file(other), expected);
    }
    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    // The same inode with two links shows the file was written in place. Replacing it by rename
    // would have split the two names apart.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"data.dat", "other.dat"}));
}

struct OwnerCase {
    std::string name;
    mode_t mode;
    bool other_owner;  // the file belongs to another user and group (needs root)
};

class OwnerAndModeTest : public SettingsTest, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(OwnerAndModeTest, KeptBySave)
{
    const OwnerCase& c = GetParam();
    if (c.other_owner && geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    write_file(file, "[Setting]\nk=1\n");
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    if (c.other_owner) {
        // As root, ownership is moved to another user so the test can check the save does not hand
        // the file to the writer.
        ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    }
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);

    TIniFile(file).WriteString("Setting", "k", "2");

    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(read_file(file), "[Setting]\nk=2\n");
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"data.dat"});
}

// 0604 and 0646 give the group fewer permissions than others, so a mode rebuilt from the owner's
// bits would not match.
INSTANTIATE_TEST_SUITE_P(Settings, OwnerAndModeTest,
                         ::testing::ValuesIn(std::vector<OwnerCase>{
                             {"own_0604", 0604, false},
                             {"own_0600", 0600, false},
                             {"other_owner_0664", 0664, true},
                             {"other_owner_0646", 0646, true},
                         }),
                         [](const auto& info) { return info.param.name; });

// A writer that may write the file but cannot replace it: the folder takes
// no new file, or a new file could not be given the old one's owner.
struct InPlaceCase {
    std::string name;
    bool folder_writable;
    uid_t file_owner;  // as root; 0 stands for the writer itself
};

class WriteInPlaceTest : public SettingsTest, public ::testing::WithParamInterface<InPlaceCase> {};

TEST_P(WriteInPlaceTest, WritableFileIsWritten)
{
    const InPlaceCase& c = GetParam();
    constexpr uid_t writer = 65534;
    constexpr gid_t group = 65534;
    const bool root = geteuid() == 0;
    if (!root && c.file_owner != 0)
        GTEST_SKIP() << "a file of another user needs root";
    const std::string folder = dir.path() + "/app";
    const std::string path = folder + "/data.dat";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    write_file(path, "[Setting]\nk=1\nz=9\n");
    ASSERT_EQ(chmod(path.c_str(), 0664), 0);
    if (root) {
        // The writer is an ordinary user; root could write anywhere.
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        // A file_owner of 0 means the writer owns the file itself.
        ASSERT_EQ(chown(path.c_str(), c.file_owner ? c.file_owner : writer, group), 0);
        if (c.folder_writable) {
            ASSERT_EQ(chown(folder.c_str(), writer, group), 0);
        }
    } else if (!c.folder_writable) {
        // Without root, the folder is made read-only and the writer stays the current user.
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    }
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    const std::string answer = in_child([&]() -> std::string {
        // The groups and group id are dropped first, because after setresuid to an ordinary user
        // the process could no longer change them.
        if (root && (setgroups(0, nullptr) != 0 || setresgid(group, group, group) != 0 ||
                     setresuid(writer, writer, writer) != 0))
            return "skip: cannot become another user";
        // If the writer cannot write the file at all, the premise of the test does not hold, so it
        // is skipped instead of failing.
        if (access(path.c_str(), W_OK) != 0)
            return "skip: the writer cannot reach the file";
        TIniFile(path).WriteString("Setting", "k", "www.seznam.cz");
        return "";
    });
    if (answer.starts_with("skip: "))
        GTEST_SKIP() << answer.substr(6);
    EXPECT_EQ(answer, "");
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(read_file(path), "[Setting]\nk=www.seznam.cz\nz=9\n");
    // Same inode, owner and mode: the file was rewritten in place, and the folder gained no
    // temporary file.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode & 07777, 0664u);
    EXPECT_EQ(list_dir(folder), std::vector<std::string>{"data.dat"});
}

// In the first case the folder takes no new file. In the second, the folder is writable but the
// file belongs to a user a new file could not be given.
INSTANTIATE_TEST_SUITE_P(Settings, WriteInPlaceTest,
                         ::testing::ValuesIn(std::vector<InPlaceCase>{
                             {"folder_not_writable", false, 0},
                             {"file_of_another_user", true, 65533},
                         }),
                         [](const auto& info) { return info.param.name; });

TEST_F(SettingsTest, FolderNameThatIsNotUtf8IsShownAsText)
{
    // The last byte of this folder name is not valid UTF-8, so the message must show U+FFFD in its
    // place while staying valid UTF-8.
    const std::string folder = dir.path() + "/Nastaven\xED";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string path = folder + "/data.dat";
    write_file(path, "[Setting]\nk=1\n");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    try {
        TIniFile(path).WriteString("Setting", "k", "2");
        ADD_FAILURE() << "the write was not refused";
    } catch (const PlatformError& e) {
        const std::string text = e.what();
        EXPECT_TRUE(g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr));
        EXPECT_EQ(text, "Unable to write to " + dir.path() + "/Nastaven\uFFFD/data.dat");
    }
}

class Utf16Test : public SettingsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(Utf16Test, WrittenBackInItsOwnEncoding)
{
    const bool big_endian = GetParam();
    // CRLF line endings and characters outside the Basic Multilingual Plane check that both
    // survive the round trip.
    write_file(file, utf16("[Setting]\r\nhome_adress=Domovská stránka\r\nFirstRunned=1\r\n[Jiné]\r\nznak=😀\r\n",
                           big_endian));
    TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("Setting", "home_adress", "blank"), "Domovská stránka");
    EXPECT_EQ(ini.ReadString("Jiné", "znak", ""), "😀");

    ini.WriteString("Setting", "home_adress", "Příliš žluťoučký kůň");
    ini.WriteInteger("Setting", "alphablendvalue", 200);
    ini.WriteString("Nový", "k", "ď");

    // The whole file stays UTF-16 with its mark and CRLF. The new key is appended after the
    // section's last key, and the new section at the end.
    EXPECT_EQ(read_file(file), utf16("[Setting]\r\nhome_adress=Příliš žluťoučký kůň\r\nFirstRunned=1\r\n"
                                     "alphablendvalue=200\r\n[Jiné]\r\nznak=😀\r\n[Nový]\r\nk=ď\r\n",
                                     big_endian));
    EXPECT_EQ(ini.ReadString("Setting", "home_adress", "blank"), "Příliš žluťoučký kůň");
    EXPECT_EQ(ini.ReadInteger("Setting", "alphablendvalue", 220), 200);
}

INSTANTIATE_TEST_SUITE_P(Settings, Utf16Test, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "big_endian" : "little_endian"; });

TEST_F(SettingsTest, Utf16BytesThatAreNotTextAreKept)
{
    // An unpaired surrogate in another line and a stray last byte.
    const std::string before = utf16("[Setting]\nk=1\nx=a", false) + "\x00\xD8"s + utf16("b\n", false).substr(2) + "\x01";
    write_file(file, before);
    TIniFile(file).WriteString("Setting", "k", "2");
    std::string after = before;
    // In UTF-16LE with its mark, "[Setting]\nk=" takes 2 + 12 × 2 = 26 bytes, so byte 26 is the
    // low byte of '1'. Setting it to '2' gives the expected file, since the high byte stays 0.
    after[utf16("[Setting]\nk=", false).size()] = '2';
    EXPECT_EQ(read_file(file), after);
}

}  // namespace
