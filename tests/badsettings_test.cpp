// Damaged, foreign or odd settings files at start-up: the program starts,
// and every setting reads as the file rules say (the first occurrence in the
// section wins; anything missing takes its default).
#include "tests/testfiles.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/windowset.h"
#include "frstx/frst.h"
#include "setbox/setbox.h"
#include "tests/windowfixture.h"
#include "web/web.h"

using namespace std::string_literals;

namespace {

// One start-up scenario: the exact bytes written as the settings file, and what the window and
// settings box must show afterwards. Where a setting is not read, the table expects home "blank",
// blending off and level 220. The welcome dialog is expected when FirstRunned is not read as 1.
struct BadSettingsCase {
    std::string name;
    std::string contents;
    std::string home;         // the address the first tab is sent to
    bool blend;               // transparency switched on
    int level;                // transparency level
    bool welcome;             // the welcome dialog shows
};

// Names a failing case by its name alone. Without it the framework would print the object's bytes,
// whose contents can be a mebibyte of junk.
void PrintTo(const BadSettingsCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each instance gets one BadSettingsCase from GetParam. The case's file must be written before
// start_up runs, and expect_settings is checked after each start.
class BadSettingsTest : public WindowTest, public testing::WithParamInterface<BadSettingsCase> {
protected:
    // Runs the start-up tick; answers the welcome dialog if it shows and
    // says whether it did.
    bool start_up()
    {
        // Set up before the tick so that a welcome dialog opened during it is answered by clicking
        // frst's Button1. Its shown count and left_open are read once the tick returns.
        ModalAnswer welcome(*frst, [] { frst->Button1Click(); });
        Form1->Timer1Timer();
        EXPECT_FALSE(welcome.left_open);
        EXPECT_LE(welcome.shown, 1);
        return welcome.shown > 0;
    }

    // Checks every place a setting shows up: home as the first tab's latest navigation, the
    // address line and the settings box's edit; blending on the window and the checkbox; level on
    // the window and the slider. when labels each failure with the start it came from.
    void expect_settings(const BadSettingsCase& c, const std::string& when)
    {
        // ASSERT returns from this helper on failure, so back() below is never taken on an empty
        // call list.
        ASSERT_FALSE(view1().calls.empty()) << when;
        EXPECT_EQ(view1().calls.back(), "Navigate " + c.home) << when;
        EXPECT_EQ(Form1->adr.get_text(), c.home) << when;
        EXPECT_EQ(setbox1->Edit1.get_text(), c.home) << when;
        EXPECT_EQ(Form1->AlphaBlend(), c.blend) << when;
        EXPECT_EQ(setbox1->CheckBox1.get_active(), c.blend) << when;
        EXPECT_EQ(static_cast<int>(Form1->AlphaBlendValue()), c.level) << when;
        EXPECT_EQ(setbox1->Position(), c.level) << when;
        // The second tab's view must get no call at start-up, so the home address goes to the
        // first tab only.
        EXPECT_TRUE(view2().calls.empty()) << when;
        // The first report is added to the failure message; the conditional keeps front() off an
        // empty list.
        EXPECT_TRUE(reports.empty()) << when << ": " << (reports.empty() ? "" : reports.front());
    }
};

TEST_P(BadSettingsTest, StartsWithSettingsAsTheRulesSay)
{
    const BadSettingsCase& c = GetParam();
    write_settings(c.contents);
    // Compared with == inside ASSERT_TRUE so that a mismatch does not print up to a mebibyte of
    // binary contents. Passing also shows that embedded NULs, as in a\0b, reached the file intact.
    ASSERT_TRUE(read_settings() == c.contents) << "the settings file could not be prepared";

    // Depends on the file: true for no_file_contents, false wherever the good settings sit under
    // [Setting].
    EXPECT_EQ(start_up(), c.welcome);
    expect_settings(c, "first start");

    // The welcome dialog is shown once: its mark goes into the file, and the
    // write leaves every other setting reading as before.
    EXPECT_EQ(TIniFile(settings_path).ReadString("Setting", "FirstRunned", "missing"), "1")
        << read_settings().substr(0, 200);
    EXPECT_FALSE(start_up()) << "the welcome dialog showed again";
    // The same expectations again. For example, section_twice_first_wins must still read the first
    // section's address after the mark was written.
    expect_settings(c, "second start");
}


std::vector<BadSettingsCase> bad_settings_cases()
{
    // 1 << 20 is 1048576 characters, far longer than any normal line. As a value it is expected
    // cut to its first 2047 characters.
    const std::string mib(1 << 20, 'x');
    const std::string home = "http://127.0.0.1/";
    // A complete body without its section header, so each case decides whether and where [Setting]
    // goes. Read under it, it gives home, blending on, level 150 and no welcome.
    const std::string good = "home_adress=" + home + "\nalphablend=1\nalphablendvalue=150\nFirstRunned=1\n";
    // In nul_inside_values each value ends at its NUL: home reads as home plus "a", alphablend as
    // 1 and the level as 15. The literal is split into "15\0" "0" so that the following 0 is not
    // taken into the octal escape.
    return {
        {"no_file_contents", "", "blank", false, 220, true},
        {"binary_junk", binary_junk(8192), "blank", false, 220, true},
        {"binary_junk_then_settings", binary_junk(8192) + "\n[Setting]\n" + good, home, true, 150, false},
        {"settings_then_binary_junk", "[Setting]\n" + good + binary_junk(8192), home, true, 150, false},
        {"nul_inside_values",
         "[Setting]\nhome_adress=" + home + "a\0b\nalphablend=1\0x\nalphablendvalue=15\0" "0\nFirstRunned=1\0\n"s,
         home + "a", true, 15, false},
        {"nul_before_equals_sign", "[Setting]\nhome_adress\0=x\nalphablend=1\nFirstRunned=1\n"s, "blank", true, 220,
         false},
        {"nul_in_section_header", "[Set\0ting]\nalphablend=1\n"s, "blank", false, 220, true},
        {"mib_comment_line", "[Setting]\n;" + mib + "\n" + good, home, true, 150, false},
        {"mib_junk_line_without_equals_sign", "[Setting]\n" + mib + "\n" + good, home, true, 150, false},
        {"mib_value_cut_to_2047_characters", "[Setting]\nhome_adress=" + mib + "\nFirstRunned=1\n",
         std::string(2047, 'x'), false, 220, false},
        {"mib_key_name", "[Setting]\n" + mib + "=1\n" + good, home, true, 150, false},
        {"mib_section_name", "[" + mib + "]\nalphablend=1\n[Setting]\nFirstRunned=1\n", "blank", false, 220, false},
        {"mib_last_line_without_newline", "[Setting]\n" + good + "junk=" + mib, home, true, 150, false},
        {"byte_order_mark", "\xEF\xBB\xBF[Setting]\n" + good, home, true, 150, false},
        {"byte_order_mark_only", "\xEF\xBB\xBF", "blank", false, 220, true},
        {"crlf",
         "[Setting]\r\nhome_adress=" + home + "\r\nalphablend=1\r\nalphablendvalue=150\r\nFirstRunned=1\r\n",
         home, true, 150, false},
        {"crlf_without_final_newline",
         "[Setting]\r\nhome_adress=" + home + "\r\nalphablend=1\r\nalphablendvalue=150\r\nFirstRunned=1",
         home, true, 150, false},
        {"crlf_file_cut_after_carriage_return",
         "[Setting]\r\nhome_adress=" + home + "\r\nalphablend=1\r\nFirstRunned=1\r\nalphablendvalue=150\r", home, true,
         150, false},
        // Line ends of a single carriage return make the file one line: the
        // section header followed by text that is not read.
        {"carriage_returns_only", "[Setting]\rhome_adress=" + home + "\ralphablend=1\rFirstRunned=1\r", "blank", false,
         220, true},
        {"no_section_header", good, "blank", false, 220, true},
        {"keys_before_section_header", good + "[Setting]\n", "blank", false, 220, true},
        {"section_twice_first_wins",
         "[Setting]\nhome_adress=http://127.0.0.1/first\nalphablendvalue=100\n"
         "[Setting]\nhome_adress=http://127.0.0.1/second\nalphablendvalue=200\nalphablend=1\nFirstRunned=1\n",
         "http://127.0.0.1/first", true, 100, false},
        {"key_twice_first_wins",
         "[Setting]\nalphablendvalue=100\nalphablendvalue=200\nalphablend=1\nalphablend=0\n"
         "FirstRunned=1\nFirstRunned=0\n",
         "blank", true, 100, false},
        {"first_run_mark_twice_first_wins", "[Setting]\nFirstRunned=0\nFirstRunned=1\n", "blank", false, 220, true},
        {"keys_in_other_sections",
         "[Other]\nhome_adress=http://127.0.0.1/other\nalphablend=1\n[Setting]\nalphablendvalue=99\n"
         "[More]\nFirstRunned=1\n",
         "blank", false, 99, true},
        {"invalid_utf8_value_read_as_czech_code_page",
         "[Setting]\nhome_adress=" + home + "\xE1\x9A\nalphablend=1\nFirstRunned=1\n", home + "áš", true, 220,
         false},
        {"cut_utf8_sequence", "[Setting]\nhome_adress=" + home + "\xC4\nFirstRunned=1\n", home + "Ä", false, 220,
         false},
        {"invalid_utf8_in_switch_and_level", "[Setting]\nalphablend=1\xFF\nalphablendvalue=1\xA0\nFirstRunned=1\n",
         "blank", false, 220, false},
        {"invalid_utf8_in_key_name", "[Setting]\nhome_adress\xE1=x\nalphablend=1\nFirstRunned=1\n", "blank", true,
         220, false},
    };
}

// The generator names each instance after its case, e.g.
// Startup/BadSettingsTest.StartsWithSettingsAsTheRulesSay/crlf. Case names must therefore be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Startup, BadSettingsTest, testing::ValuesIn(bad_settings_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
