// Download names, the temporary file and its final rename, the bottom
// panel's lines, and which downloads may start, without the engine.
#include "engine/download.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <tuple>
#include <vector>

#include "engine/downloadgate.h"
#include "settingsfile/error.h"
#include "tests/casename.h"
#include "tests/testfiles.h"

namespace {

using download::TemporaryFile;

// Appends piece times times, so a count of zero or less gives an empty string. With two-byte
// letters such as "é", 300 copies make 600 bytes, which is how the name cases get past the byte
// limit.
std::string repeat(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// One safe_name case: the raw suggested name and the exact result wanted. The suite names each
// case by its index, so what only labels the case here in the source.
struct NameCase {
    const char* what;
    std::string suggested;
    std::string expected;
};

class SafeName : public ::testing::TestWithParam<NameCase> {};

// Besides the exact result, each case is held to rules that must hold for any input, so a new case
// that breaks one fails even if its expected text is wrong.
TEST_P(SafeName, IsMadeSafe)
{
    const NameCase& c = GetParam();
    const std::string name = download::safe_name(c.suggested);
    EXPECT_EQ(name, c.expected);
    // Whatever came in, what goes out can name a file in the folder.
    EXPECT_TRUE(g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr));
    // Never empty, and never starting with a dot, so no result is hidden, "." or "..". It has no
    // slash, so it cannot leave the folder, and its size in bytes is at most the limit.
    EXPECT_FALSE(name.empty());
    EXPECT_NE(name.front(), '.');
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_LE(name.size(), download::max_name_bytes);
}

// Expected whenever nothing usable is left: an empty name, "..", or a path that ends in a folder.
const std::string fallback = "stažený soubor";

// The long cases cut at 200 bytes. 98 "é" (196 bytes) plus ".txt" (4) is 200. 199 "x" plus "é" is
// 201, and keeping 200 would split "é", so the whole letter goes. With 150 "b", a dot and 100 "c"
// (251 bytes), the 101-byte tail is not treated as an extension, so it is simply cut from the end.
INSTANTIATE_TEST_SUITE_P(
    Names, SafeName,
    ::testing::Values(
        NameCase{"ordinary", "zpráva.pdf", "zpráva.pdf"},
        NameCase{"parent folder", "../x", "x"},
        NameCase{"deeper, backslashes", "..\\..\\x.txt", "x.txt"},
        NameCase{"absolute path", "/etc/passwd", "passwd"},
        NameCase{"folder only", "a/b/", fallback},
        NameCase{"hidden", ".bashrc", "bashrc"},
        NameCase{"dots and blanks first", " . .profile", "profile"},
        NameCase{"dot dot", "..", fallback},
        NameCase{"empty", "", fallback},
        NameCase{"blanks after", "name.txt  ", "name.txt"},
        NameCase{"control characters", "a\x01" "b\x1b" "c.txt", "a_b_c.txt"},
        NameCase{"line break and delete", "a\nb\x7f", "a_b_"},
        NameCase{"C1 control", "a\xc2\x85z", "a_z"},
        NameCase{"right-to-left override", "a\xe2\x80\xaetxt.exe", "a_txt.exe"},
        NameCase{"invalid UTF-8", "a\xff" "b.txt", "a_b.txt"},
        NameCase{"cut UTF-8 sequence", "ab\xc3", "ab_"},
        NameCase{"long, two-byte letters, extension kept", repeat("é", 300) + ".txt", repeat("é", 98) + ".txt"},
        NameCase{"long, no extension", repeat("a", 300), repeat("a", 200)},
        NameCase{"cut between characters", repeat("x", 199) + "é", repeat("x", 199)},
        NameCase{"a dot far back is no extension", repeat("b", 150) + "." + repeat("c", 100),
                 repeat("b", 150) + "." + repeat("c", 49)}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return "case" + std::to_string(info.index); });

// The number goes before the last extension only: "a.tar.gz" gives "a.tar (2).gz".
TEST(NumberedName, GoesBeforeTheExtensionAndFitsTheFileSystem)
{
    EXPECT_EQ(download::numbered_name("a.txt", 2), "a (2).txt");
    EXPECT_EQ(download::numbered_name("a", 3), "a (3)");
    EXPECT_EQ(download::numbered_name("a.tar.gz", 2), "a.tar (2).gz");
    // 126 "ž" (252 bytes) plus ".pdf" is already 256 bytes, and " (12)" adds 5 more. The stem must
    // shrink by whole letters while " (12).pdf", the last 9 bytes, stays intact.
    const std::string long_name = download::numbered_name(repeat("ž", 126) + ".pdf", 12);
    EXPECT_LE(long_name.size(), 255u);
    EXPECT_TRUE(g_utf8_validate(long_name.data(), static_cast<gssize>(long_name.size()), nullptr));
    EXPECT_EQ(long_name.substr(long_name.size() - 9), " (12).pdf");
}

// Numbering starts at 2 and climbs past every name already in the folder.
TEST(FreeName, SkipsEveryTakenName)
{
    TempDir dir;
    EXPECT_EQ(download::free_name(dir.path(), "a.txt"), "a.txt");
    write_file(dir.path() + "/a.txt", "1");
    write_file(dir.path() + "/a (2).txt", "2");
    // A link to nowhere takes its name too.
    ASSERT_EQ(symlink("/nonexistent", (dir.path() + "/a (3).txt").c_str()), 0);
    // "a (3).txt" is a link whose target does not exist, and stat() on it would fail. It must
    // still count as taken, so 4 is the first free number.
    EXPECT_EQ(download::free_name(dir.path(), "a.txt"), "a (4).txt");
}

// The engine writes to the destination's name with this added, then moves it.
const std::string engine_suffix = ".wkdownload";

// The reservation makes a real file at once. Its name starts with ".kormolens-" and sits in the
// chosen folder. If publish is never called, the destructor removes it along with the file that
// has the given suffix added.
TEST(TemporaryFile, IsReservedHiddenInTheFolderAndGoesAwayUnlessPublished)
{
    TempDir dir;
    write_file(dir.path() + "/other.txt", "other");
    std::string path;
    {
        TemporaryFile file(dir.path(), {engine_suffix});
        path = file.path();
        EXPECT_EQ(file.folder(), dir.path());
        // Strips the folder and the slash after it, leaving the bare file name.
        const std::string name = path.substr(dir.path().size() + 1);
        // rfind with start position 0 matches only at the start, so this checks a prefix.
        EXPECT_EQ(name.rfind(".kormolens-", 0), 0u) << name;
        // The expected listings here and below are in byte order: "." sorts before "o", and a
        // blank before ".".
        EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{name, "other.txt"}));
        // What the engine writes beside it goes with it.
        write_file(path, "partial");
        write_file(path + engine_suffix, "partial");
    }
    // Only the unrelated file is left, with its contents untouched.
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"other.txt"}));
    EXPECT_EQ(read_file(dir.path() + "/other.txt"), "other");
}

TEST(TemporaryFile, CannotBeReservedWhereNoFileCanBeMade)
{
    TempDir dir;
    // A folder that does not exist must make the constructor throw rather than give a path that
    // cannot be written.
    EXPECT_THROW(TemporaryFile(dir.path() + "/missing"), PlatformError);
}

// existing lists files made before publishing. taken is the name publish must return, and listing
// is the folder's whole contents afterwards.
struct PublishCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> existing;  // name, contents
    bool replace;
    std::string taken;                                          // the name the file gets
    std::vector<std::string> listing;                           // the folder afterwards
};

class Publish : public ::testing::TestWithParam<PublishCase> {};

// With replace false, a name that is already taken gets a number, as free_name gives. The hidden
// temporary file must be gone from every listing, so publish moves it rather than copying it.
TEST_P(Publish, NeverReplacesUnlessAsked)
{
    const PublishCase& c = GetParam();
    TempDir dir;
    for (const auto& [name, contents] : c.existing)
        write_file(dir.path() + "/" + name, contents);
    TemporaryFile file(dir.path(), {engine_suffix});
    write_file(file.path(), "downloaded");
    EXPECT_EQ(file.publish("x.txt", c.replace), c.taken);
    EXPECT_EQ(list_dir(dir.path()), c.listing);
    EXPECT_EQ(read_file(dir.path() + "/" + c.taken), "downloaded");
    // Every file that was there before, other than the one replaced, keeps its contents.
    for (const auto& [name, contents] : c.existing) {
        if (name != c.taken) {
            EXPECT_EQ(read_file(dir.path() + "/" + name), contents) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Publish,
    ::testing::Values(
        PublishCase{"free name", {}, false, "x.txt", {"x.txt"}},
        PublishCase{"taken meanwhile", {{"x.txt", "mine"}}, false, "x (2).txt", {"x (2).txt", "x.txt"}},
        PublishCase{"taken twice", {{"x.txt", "1"}, {"x (2).txt", "2"}}, false, "x (3).txt",
                    {"x (2).txt", "x (3).txt", "x.txt"}},
        PublishCase{"overwrite confirmed", {{"x.txt", "mine"}}, true, "x.txt", {"x.txt"}}),
    [](const ::testing::TestParamInfo<PublishCase>& info) { return "case" + std::to_string(info.index); });

// "x.txt" is a link to a file in another folder. Publishing without replace must treat the link as
// taken and not write through it, so the target keeps its text.
TEST(TemporaryFile, PublishingDoesNotFollowALinkOfThatName)
{
    TempDir dir;
    TempDir elsewhere;
    write_file(elsewhere.path() + "/target", "target");
    ASSERT_EQ(symlink((elsewhere.path() + "/target").c_str(), (dir.path() + "/x.txt").c_str()), 0);
    // Here no suffix list is given, unlike the tests above.
    TemporaryFile file(dir.path());
    write_file(file.path(), "downloaded");
    EXPECT_EQ(file.publish("x.txt", false), "x (2).txt");
    EXPECT_EQ(read_file(elsewhere.path() + "/target"), "target");
    EXPECT_EQ(read_file(dir.path() + "/x (2).txt"), "downloaded");
}

// Units step by 1000, not 1024, with one decimal after a comma. 999999 would round to "1000,0 kB",
// so it moves up to "1,0 MB". 3000000000 needs the 64-bit argument.
TEST(DownloadTexts, Sizes)
{
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 B"},           {999, "999 B"},           {1000, "1,0 kB"},      {102400, "102,4 kB"},
        {999999, "1,0 MB"},   {1500000, "1,5 MB"},      {3000000000, "3,0 GB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(download::size_text(bytes), text) << bytes;
}

TEST(DownloadTexts, Lines)
{
    // Percent is received over total: 102400 of 204800 is 50 %. A total of 0 means unknown, so
    // only the amount received is shown.
    EXPECT_EQ(download::progress_text("a.bin", 102400, 204800), "Stahuje se „a.bin“: 50 % (102,4 kB z 204,8 kB)");
    EXPECT_EQ(download::progress_text("a.bin", 1500, 0), "Stahuje se „a.bin“: 1,5 kB");
    EXPECT_EQ(download::done_text("a.bin", "/home/u/Stažené"), "Soubor „a.bin“ je uložen ve složce /home/u/Stažené.");
    EXPECT_EQ(download::failed_text("a.bin", download::Failure::disk_full),
              "Soubor „a.bin“ se nepodařilo stáhnout: na disku došlo místo.");
    // A folder name that is not UTF-8 is shown as readable text all the same.
    const std::string shown = download::done_text("a.bin", "/tmp/\xff\xfe");
    EXPECT_TRUE(g_utf8_validate(shown.data(), static_cast<gssize>(shown.size()), nullptr));
}

// The failure is judged from the error message's text. The test builds each message with
// g_strerror so it matches whatever wording the current locale gives, and any message without
// ENOSPC's text falls to cannot_write.
TEST(DownloadTexts, AFullDiskIsToldApart)
{
    EXPECT_EQ(download::destination_failure(std::string("Error writing to file: ") + g_strerror(ENOSPC)),
              download::Failure::disk_full);
    EXPECT_EQ(download::destination_failure(std::string("Error opening file: ") + g_strerror(EACCES)),
              download::Failure::cannot_write);
}

// A response is saved only if the view cannot show it and its status is 0 or 2xx other than 204.
// 199, 200 and 299 test the edges of that range.
TEST(SavesResponse, OnlyWhatTheViewCannotShowAndTheServerGave)
{
    const std::tuple<bool, unsigned, bool> cases[] = {
        // shown by the view, status code, saved
        {true, 200, false}, {false, 0, true},    {false, 200, true},  {false, 206, true},  {false, 299, true},
        {false, 204, false}, {false, 100, false}, {false, 199, false}, {false, 301, false}, {false, 404, false},
        {false, 500, false},
    };
    for (const auto& [shown, code, saved] : cases)
        EXPECT_EQ(download::saves_response(shown, code), saved) << shown << " " << code;
}

// What happens to one view, step by step, and who the gate says asked for a
// download that starts.
enum class Step {
    click,     // the user clicked on a link to the address
    script,    // the page went to the address on its own
    redirect,  // a redirect to the address, of no click
    engine,    // a navigation of no click to the address the view is loading
    page,      // the response for the address came for the page
    frame,     // the response for the address came for a frame in the page
    expect,    // the program is about to load the address for the user
    leave,     // the user left the page by back, forward or reload
    ended,     // the view committed to a page, or its load failed
    menu,      // the user chose to download the address from the context menu
    by_user,   // a download of the address starts: the user's own
    at_click,  // a download of the address starts: the page's, at a click
    by_page,   // a download of the address starts: the page's, on its own
};

struct GateStep {
    Step step;
    std::string uri;
};

struct GateCase {
    const char* what;
    std::vector<GateStep> steps;
};

class DownloadGate : public ::testing::TestWithParam<GateCase> {};

// Replays one case's steps, in order, on a single gate. Each take() is checked against who the
// step says asked, and a failure names the step's position and address.
TEST_P(DownloadGate, TellsWhoAskedForEachDownload)
{
    download::Gate gate;
    int n = 0;
    for (const auto& [step, uri] : GetParam().steps) {
        ++n;
        switch (step) {
        // The second argument is true only for a click, and the third only for a redirect. An
        // engine step passes its own address as the address the view is loading.
        case Step::click: gate.navigation(uri, true, false, std::nullopt); break;
        case Step::script: gate.navigation(uri, false, false, std::nullopt); break;
        case Step::redirect: gate.navigation(uri, false, true, std::nullopt); break;
        case Step::engine: gate.navigation(uri, false, false, uri); break;
        case Step::page: gate.response(uri, true); break;
        case Step::frame: gate.response(uri, false); break;
        case Step::expect: gate.expect_user_load(uri); break;
        case Step::leave: gate.leave(); break;
        case Step::ended: gate.load_ended(); break;
        case Step::menu: gate.menu_download(uri); break;
        // take() uses up what it matches. In "a click, used up", the first download is the click's
        // and a second of the same address is the page's.
        case Step::by_user: EXPECT_EQ(gate.take(uri), download::Asker::user) << "step " << n << ": " << uri; break;
        case Step::at_click: EXPECT_EQ(gate.take(uri), download::Asker::click) << "step " << n << ": " << uri; break;
        case Step::by_page: EXPECT_EQ(gate.take(uri), download::Asker::page) << "step " << n << ": " << uri; break;
        }
    }
}

const std::string file = "http://127.0.0.1/a.bin";
const std::string other = "http://127.0.0.1/b.bin";

// A click on file, followed by 64 script navigations to distinct addresses, pushes the click out
// of what the gate remembers. So the later download of file counts as the page's own.
std::vector<GateStep> many_scripts_after_a_click()
{
    std::vector<GateStep> steps{{Step::click, file}};
    for (int i = 0; i < 64; ++i)
        steps.push_back({Step::script, other + std::to_string(i)});
    steps.push_back({Step::by_page, file});
    return steps;
}

// Where several requests for one address wait, the latest answers first. In "the latest request
// says", the script's request is taken before the click's. In "clicked on the page left by back",
// leave drops both the click and the menu request.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadGate,
    ::testing::Values(
        GateCase{"a click, used up", {{Step::click, file}, {Step::at_click, file}, {Step::by_page, file}}},
        GateCase{"two clicks, two downloads",
                 {{Step::click, file}, {Step::click, file}, {Step::at_click, file}, {Step::at_click, file},
                  {Step::by_page, file}}},
        GateCase{"a script's own", {{Step::script, file}, {Step::by_page, file}}},
        GateCase{"never asked for", {{Step::click, other}, {Step::by_page, file}, {Step::at_click, other}}},
        GateCase{"the latest request says",
                 {{Step::click, file}, {Step::script, file}, {Step::by_page, file}, {Step::at_click, file}}},
        GateCase{"a context menu item", {{Step::menu, file}, {Step::by_user, file}}},
        GateCase{"typed, and redirected",
                 {{Step::expect, file}, {Step::redirect, other}, {Step::page, other}, {Step::by_user, other}}},
        GateCase{"typed, while a frame of the page left is redirected",
                 {{Step::expect, file}, {Step::redirect, other}, {Step::frame, other}, {Step::by_page, other}}},
        GateCase{"typed, while two frames of the page left are redirected one after the other",
                 {{Step::expect, file}, {Step::redirect, other}, {Step::frame, other}, {Step::redirect, other},
                  {Step::by_page, other}, {Step::frame, other}, {Step::by_page, other}}},
        GateCase{"typed, as the engine writes it", {{Step::expect, "http://127.0.0.1"}, {Step::engine, file},
                                                    {Step::by_user, file}}},
        GateCase{"typed, and asked for by that address", {{Step::expect, file}, {Step::script, file},
                                                          {Step::by_user, file}}},
        GateCase{"typed, but the page goes elsewhere", {{Step::expect, file}, {Step::script, other},
                                                        {Step::by_page, other}}},
        GateCase{"clicked on the page left for a typed address",
                 {{Step::click, file}, {Step::expect, other}, {Step::by_page, file}}},
        GateCase{"clicked on the page left by back",
                 {{Step::click, file}, {Step::menu, other}, {Step::leave, ""}, {Step::by_page, file},
                  {Step::by_page, other}}},
        GateCase{"redirects after the load ended are the page's",
                 {{Step::expect, file}, {Step::ended, ""}, {Step::redirect, other}, {Step::engine, file},
                  {Step::by_page, other}, {Step::by_page, file}}},
        GateCase{"a redirect of no load of the user's", {{Step::redirect, file}, {Step::by_page, file}}},
        GateCase{"only the latest requests are remembered", many_scripts_after_a_click()}),
    [](const ::testing::TestParamInfo<GateCase>& info) { return "case" + std::to_string(info.index); });

}  // namespace
