// The error report's caption and text.
#include <gtest/gtest.h>

#include "platform/errorreport.h"
#include "tests/casename.h"

namespace {

// Only the name after the last slash counts, cut at its first dot: "/a.b/MyProg" keeps "MyProg".
// An all-lowercase name stays as it is, while "KORMOLENS" and "MyProg" come out as "Kormolens" and
// "Myprog".
TEST(ErrorReport, TitleFromExecutableName)
{
    EXPECT_EQ(errorreport::title("/usr/bin/kormolens"), "kormolens");
    EXPECT_EQ(errorreport::title("/opt/KORMOLENS.bin.x"), "Kormolens");
    EXPECT_EQ(errorreport::title("/a.b/MyProg"), "Myprog");
}

struct TextCase {
    const char* message;
    const char* shown;
};

// gtest calls this to print a failing case, so the case is named by its message.
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << case_text(c.message);
}

class ReportText : public testing::TestWithParam<TextCase> {};

TEST_P(ReportText, FullStopRule)
{
    EXPECT_EQ(errorreport::text(GetParam().message), GetParam().shown);
}

// A full stop is added unless the text ends in '.', '!', ',', '-' or a blank. '?' and '/' still
// get one ("Co?" becomes "Co?."), and so does empty text ("" becomes ".").
INSTANTIATE_TEST_SUITE_P(
    Messages, ReportText,
    testing::Values(TextCase{"Unable to write to /x/data.dat", "Unable to write to /x/data.dat."},
                    TextCase{"Hotovo.", "Hotovo."}, TextCase{"Co?", "Co?."}, TextCase{"Konec!", "Konec!"},
                    TextCase{"trailing blank ", "trailing blank "}, TextCase{"a-", "a-"}, TextCase{"a,", "a,"},
                    TextCase{"a/", "a/."}, TextCase{"stránka", "stránka."}, TextCase{"", "."}));

}  // namespace
