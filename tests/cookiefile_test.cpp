// The cookie file looked at before the engine gets it: a usable one is left
// as it is, anything else is moved aside, kept whole, with a fresh database
// in its place, and nothing is ever written through a link.
#include "engine/cookiefile.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/casename.h"
#include "tests/otherwriter.h"
#include "tests/testfiles.h"

namespace {

using cookiefile::Outcome;

void sql(const std::string& path, const std::string& statements)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, statements.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// One value read from the database (opened read-only), or the error.
std::string ask(const std::string& path, const std::string& query)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    std::string answer;
    if (sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        answer = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    else
        answer = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return answer;
}

const std::string cookie_table =
    "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT, host TEXT, path TEXT, expiry INTEGER,"
    " lastAccessed INTEGER, isSecure INTEGER, isHttpOnly INTEGER, sameSite INTEGER);";

std::string cookies_with(int rows)
{
    std::string text = cookie_table + "BEGIN;";
    for (int i = 0; i < rows; ++i)
        text += "INSERT INTO moz_cookies (name, value, host) VALUES ('c" + std::to_string(i) + "', '" +
                std::string(200, 'x') + "', 'a.example');";
    return text + "COMMIT;";
}

struct FileCase {
    const char* what;
    // Puts what is to be looked at in place of dir/cookies.sqlite.
    std::function<void(const std::string& dir)> make;
    Outcome expected;
    // The cookies left in the file, when it had a cookie table.
    const char* rows = nullptr;
};

class Prepare : public testing::TestWithParam<FileCase> {};

TEST_P(Prepare, KeepsAUsableFileAndMovesAnythingElseAside)
{
    const FileCase& c = GetParam();
    TempDir dir;
    const std::string file = dir.path() + "/cookies.sqlite";
    c.make(dir.path());
    std::string bytes_before;
    if (c.expected == Outcome::moved_aside && !g_file_test(file.c_str(), G_FILE_TEST_IS_DIR))
        bytes_before = read_file(file);

    const cookiefile::Checked checked = cookiefile::prepare(file);
    ASSERT_EQ(checked.outcome, c.expected) << checked.detail;

    if (c.expected == Outcome::moved_aside) {
        EXPECT_EQ(checked.detail, file + ".poškozený-1");
        // Kept as it was, under the new name.
        if (!g_file_test(checked.detail.c_str(), G_FILE_TEST_IS_DIR)) {
            EXPECT_EQ(read_file(checked.detail), bytes_before);
        }
    }
    // In its place a database the engine can write, readers beside a writer.
    EXPECT_FALSE(g_file_test(file.c_str(), G_FILE_TEST_IS_SYMLINK));
    EXPECT_EQ(ask(file, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(ask(file, "PRAGMA quick_check"), "ok");
    if (c.rows) {
        EXPECT_EQ(ask(file, "SELECT count(*) FROM moz_cookies"), c.rows);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, Prepare,
    testing::Values(
        FileCase{"none yet", [](const std::string&) {}, Outcome::usable},
        FileCase{"cookies", [](const std::string& dir) { sql(dir + "/cookies.sqlite", cookies_with(3)); },
                 Outcome::usable, "3"},
        FileCase{"empty", [](const std::string& dir) { write_file(dir + "/cookies.sqlite", ""); }, Outcome::usable},
        FileCase{"garbage", [](const std::string& dir) { write_file(dir + "/cookies.sqlite", binary_junk()); },
                 Outcome::moved_aside},
        FileCase{"truncated",
                 [](const std::string& dir) {
                     const std::string file = dir + "/cookies.sqlite";
                     sql(file, cookies_with(300));
                     ASSERT_EQ(truncate(file.c_str(), 20000), 0);
                 },
                 Outcome::moved_aside},
        FileCase{"a folder", [](const std::string& dir) { g_mkdir((dir + "/cookies.sqlite").c_str(), 0700); },
                 Outcome::moved_aside},
        FileCase{"another program's database",
                 [](const std::string& dir) { sql(dir + "/cookies.sqlite", "CREATE TABLE places (url TEXT);"); },
                 Outcome::moved_aside}));

// A link to another program's database: the link is moved aside, the
// database it names is not touched, let alone given a cookie table.
TEST(CookieFile, NeverWritesThroughALink)
{
    TempDir dir;
    const std::string other = dir.path() + "/places.sqlite";
    sql(other, "CREATE TABLE places (url TEXT); INSERT INTO places VALUES ('http://a.example/');");
    const std::string bytes = read_file(other);
    const std::string file = dir.path() + "/cookies.sqlite";
    ASSERT_EQ(symlink(other.c_str(), file.c_str()), 0);

    const cookiefile::Checked checked = cookiefile::prepare(file);
    ASSERT_EQ(checked.outcome, Outcome::moved_aside);
    EXPECT_TRUE(g_file_test(checked.detail.c_str(), G_FILE_TEST_IS_SYMLINK));
    EXPECT_EQ(read_file(other), bytes);
    EXPECT_FALSE(g_file_test((other + "-wal").c_str(), G_FILE_TEST_EXISTS));
    EXPECT_FALSE(g_file_test(file.c_str(), G_FILE_TEST_IS_SYMLINK));
    EXPECT_EQ(ask(file, "PRAGMA quick_check"), "ok");
}

// A profile reached through a linked folder (a home on another disk, say)
// is the user's own: its cookie file is used where it is, not moved aside.
TEST(CookieFile, UsesAFileInALinkedFolder)
{
    TempDir dir;
    g_mkdir((dir.path() + "/real").c_str(), 0700);
    ASSERT_EQ(symlink("real", (dir.path() + "/linked").c_str()), 0);
    sql(dir.path() + "/real/cookies.sqlite", cookies_with(3));

    const cookiefile::Checked checked = cookiefile::prepare(dir.path() + "/linked/cookies.sqlite");
    EXPECT_EQ(checked.outcome, Outcome::usable) << checked.detail;
    EXPECT_EQ(list_dir(dir.path() + "/real"), std::vector<std::string>{"cookies.sqlite"});
    EXPECT_EQ(ask(dir.path() + "/real/cookies.sqlite", "SELECT count(*) FROM moz_cookies"), "3");
}

// A name taken by an earlier damaged file is not replaced.
TEST(CookieFile, MovesAsideBesideEarlierOnes)
{
    TempDir dir;
    const std::string file = dir.path() + "/cookies.sqlite";
    write_file(file + ".poškozený-1", "earlier");
    write_file(file, "not a database, not at all, not even its header");

    const cookiefile::Checked checked = cookiefile::prepare(file);
    ASSERT_EQ(checked.outcome, Outcome::moved_aside);
    EXPECT_EQ(checked.detail, file + ".poškozený-2");
    EXPECT_EQ(read_file(file + ".poškozený-1"), "earlier");
    EXPECT_EQ(read_file(file + ".poškozený-2"), "not a database, not at all, not even its header");
    EXPECT_EQ(ask(file, "PRAGMA quick_check"), "ok");
}

// Another program holding the file (writing, or stuck in a transaction)
// does not make it damaged: it is left as it is (in WAL mode it can be read
// meanwhile; a file in another mode waits to be switched to it), and what
// the other program then commits is there.
struct HeldCase {
    const char* what;
    const char* journal;  // the file's mode while it is held
    const char* lock;     // the other program's transaction
    Outcome expected;
};

class Held : public testing::TestWithParam<HeldCase> {};

TEST_P(Held, AHeldFileIsLeftAndNothingTheOtherWriterCommitsIsLost)
{
    const HeldCase& c = GetParam();
    TempDir dir;
    const std::string file = dir.path() + "/cookies.sqlite";
    sql(file, cookies_with(3) + "PRAGMA journal_mode = " + c.journal + ";");
    std::string changes;
    for (int i = 0; i < 21; ++i)
        changes += "INSERT INTO moz_cookies (name) VALUES ('other');";
    OtherWriter other(file, c.lock, changes);
    ASSERT_TRUE(other.holding());
    const std::vector<std::string> files = list_dir(dir.path());

    const cookiefile::Checked checked = cookiefile::prepare(file);
    EXPECT_EQ(checked.outcome, c.expected) << checked.detail;
    EXPECT_EQ(list_dir(dir.path()), files);
    EXPECT_TRUE(other.commit());
    EXPECT_EQ(ask(file, "SELECT count(*) FROM moz_cookies"), "24");
    EXPECT_EQ(cookiefile::prepare(file).outcome, Outcome::usable);
    EXPECT_EQ(ask(file, "PRAGMA journal_mode"), "wal");
}

INSTANTIATE_TEST_SUITE_P(Locks, Held,
                         testing::Values(HeldCase{"wal_writer", "WAL", "BEGIN IMMEDIATE", Outcome::usable},
                                         HeldCase{"exclusive_writer", "DELETE", "BEGIN EXCLUSIVE", Outcome::busy}),
                         [](const auto& info) { return std::string(info.param.what); });

// A damaged file is moved aside with the journal that goes with it: the
// rows its write-ahead log holds stay with the copy, and the fresh file
// starts a log of its own.
TEST(CookieFile, ADamagedFileTakesItsLogAlong)
{
    TempDir dir;
    const std::string file = dir.path() + "/cookies.sqlite";
    sql(file, cookies_with(300) + "PRAGMA journal_mode = WAL;");
    // A log still to be written into the file, as a crash leaves it.
    const pid_t writer = fork();
    ASSERT_NE(writer, -1);
    if (writer == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db, "PRAGMA wal_autocheckpoint = 0", nullptr, nullptr, nullptr);
        sqlite3_exec(db, cookies_with(30).substr(cookie_table.size()).c_str(), nullptr, nullptr, nullptr);
        _exit(0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    const std::string log = read_file(file + "-wal");
    ASSERT_GT(log.size(), 30u * 200u);
    // A page in the middle of the file, which the log does not hold.
    std::string damaged = read_file(file);
    damaged.replace(damaged.size() / 2, 4096, binary_junk());
    write_file(file, damaged);

    const cookiefile::Checked checked = cookiefile::prepare(file);
    ASSERT_EQ(checked.outcome, Outcome::moved_aside) << checked.detail;
    // Compared whole, not printed: they are pages of bytes.
    EXPECT_TRUE(read_file(checked.detail) == damaged) << "the damaged file was changed";
    EXPECT_TRUE(read_file(checked.detail + "-wal") == log) << "its log was not kept with it";
    EXPECT_EQ(ask(file, "PRAGMA quick_check"), "ok");
    EXPECT_EQ(ask(file, "SELECT count(*) FROM sqlite_master"), "0");
}

TEST(CookieFile, Notices)
{
    EXPECT_EQ(cookiefile::notice({Outcome::usable, {}}), "");
    EXPECT_EQ(cookiefile::notice({Outcome::moved_aside, "/home/jana/.local/share/kormolens/cookies.sqlite.poškozený-1"}),
              "Soubor s cookies byl poškozený nebo nešel zapisovat, a proto byl odložen jako "
              "„cookies.sqlite.poškozený-1“. Cookies se ukládají do nového souboru.");
    EXPECT_EQ(cookiefile::notice({Outcome::unusable, "Operation not permitted"}),
              "Soubor s cookies nelze použít ani odložit, cookies se proto uchovají jen do ukončení programu.");
}

}  // namespace
