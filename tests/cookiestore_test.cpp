// The cookies kept between runs: only what changed is written, what is
// written reads back whole, expired cookies go, and two copies of the
// program writing at once lose nothing.
#include "engine/cookiestore.h"

#include "engine/cookiefile.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <sys/mount.h>
#include <unistd.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "tests/casename.h"
#include "tests/testfiles.h"

namespace {

using cookiestore::Changes;
using cookiestore::Cookie;
using cookiestore::Store;

constexpr std::int64_t now = 1800000000;

Cookie cookie(const std::string& name, const std::string& value = "1", const std::string& path = "/")
{
    return Cookie{name, value, ".a.example", path, now + 86400, true, false, 1};
}

// A fresh cookie file in the folder, as the program starts one.
std::string fresh_file_in(const std::string& dir)
{
    const std::string file = dir + "/cookies.sqlite";
    EXPECT_EQ(cookiefile::prepare(file).outcome, cookiefile::Outcome::usable);
    return file;
}

std::string fresh_file(const TempDir& dir)
{
    return fresh_file_in(dir.path());
}

std::vector<std::string> names(const std::vector<Cookie>& cookies)
{
    std::vector<std::string> result;
    for (const Cookie& c : cookies)
        result.push_back(c.name + "=" + c.value + c.path);
    return result;
}

struct ChangeCase {
    const char* what;
    std::vector<Cookie> before;
    std::vector<Cookie> now;
    std::vector<std::string> put;
    std::vector<std::string> gone;
};

class Diff : public testing::TestWithParam<ChangeCase> {};

TEST_P(Diff, WritesOnlyWhatChanged)
{
    const ChangeCase& c = GetParam();
    const Changes found = cookiestore::changes(c.before, c.now);
    EXPECT_EQ(names(found.put), c.put);
    EXPECT_EQ(names(found.gone), c.gone);
}

Cookie later(Cookie c)
{
    c.expiry += 60;
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Cookies, Diff,
    testing::Values(ChangeCase{"nothing", {cookie("a")}, {cookie("a")}, {}, {}},
                    ChangeCase{"new", {cookie("a")}, {cookie("a"), cookie("b")}, {"b=1/"}, {}},
                    ChangeCase{"new value", {cookie("a")}, {cookie("a", "2")}, {"a=2/"}, {}},
                    ChangeCase{"new expiry", {cookie("a")}, {later(cookie("a"))}, {"a=1/"}, {}},
                    ChangeCase{"deleted", {cookie("a"), cookie("b")}, {cookie("b")}, {}, {"a=1/"}},
                    ChangeCase{"another path is another cookie",
                               {cookie("a", "1", "/")},
                               {cookie("a", "1", "/x")},
                               {"a=1/x"},
                               {"a=1/"}},
                    ChangeCase{"all cleared", {cookie("a"), cookie("b")}, {}, {}, {"a=1/", "b=1/"}}));

// How long a test waits for the file's thread: far more than it ever takes.
constexpr std::chrono::seconds patience{30};

// The cookies in the file, as a new run reads them.
std::vector<Cookie> read_back(const std::string& file, std::int64_t at = now)
{
    Store store(file);
    store.load(at);
    Cookie late;
    late.name = "not read in time";
    return store.loaded(patience, {}).value_or(std::vector<Cookie>{late});
}

TEST(CookieStore, KeepsWhatWasSavedAndDropsExpiredCookies)
{
    TempDir dir;
    const std::string file = fresh_file(dir);
    Cookie expired = cookie("old");
    expired.expiry = now - 1;
    Cookie strict = cookie("s", "hodnota; s čárkou, a \"uvozovkami\"", "/cesta");
    strict.same_site = 2;
    strict.http_only = true;
    {
        Store store(file);
        store.save({cookie("a"), strict, expired, cookie("gone")});
        store.save({cookie("a", "2"), strict, expired});
        ASSERT_TRUE(store.flush(patience));
    }
    const std::vector<Cookie> loaded = read_back(file);
    ASSERT_EQ(names(loaded), (std::vector<std::string>{"s=hodnota; s čárkou, a \"uvozovkami\"/cesta", "a=2/"}));
    EXPECT_EQ(loaded[0], (Cookie{"s", "hodnota; s čárkou, a \"uvozovkami\"", ".a.example", "/cesta", now + 86400,
                                 true, true, 2}));
    // The expired one goes from the file with the next write.
    EXPECT_EQ(read_back(file, now - 10).size(), 3u);
    {
        Store again(file);
        again.load(now);
        ASSERT_TRUE(again.loaded(patience, {}));
        again.save({loaded[0], loaded[1], cookie("b")});
        ASSERT_TRUE(again.flush(patience));
    }
    EXPECT_EQ(read_back(file, now - 10).size(), 3u);
    EXPECT_EQ(names(read_back(file, now - 10)), (std::vector<std::string>{"s=hodnota; s čárkou, a \"uvozovkami\"/cesta",
                                                                          "a=2/", "b=1/"}));
}

// A file in the engine's own layout, from before the program kept its
// cookies itself, is read as it is.
TEST(CookieStore, ReadsTheEnginesOwnFile)
{
    TempDir dir;
    const std::string file = dir.path() + "/cookies.sqlite";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT, host TEXT,"
                           " path TEXT, expiry INTEGER, lastAccessed INTEGER, isSecure INTEGER, isHttpOnly INTEGER,"
                           " sameSite INTEGER);"
                           "INSERT INTO moz_cookies VALUES(NULL, 'prihlasen', 'ano', '127.0.0.1', '/', 1900000000,"
                           " NULL, 0, 1, 1);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    EXPECT_EQ(read_back(file), (std::vector<Cookie>{{"prihlasen", "ano", "127.0.0.1", "/", 1900000000, false, true, 1}}));
}

// Two copies of the program in one profile, each writing its cookies one
// by one at the same moment: every cookie of both is kept.
TEST(CookieStore, TwoCopiesWritingAtOnceLoseNothing)
{
    TempDir dir;
    const std::string file = fresh_file(dir);
    constexpr int each = 300;
    Store a(file), b(file);
    std::vector<Cookie> mine_a, mine_b;
    for (int i = 0; i < each; ++i) {
        mine_a.push_back(cookie("a" + std::to_string(i)));
        a.save(mine_a);
        mine_b.push_back(cookie("b" + std::to_string(i)));
        b.save(mine_b);
    }
    ASSERT_TRUE(a.flush(patience));
    ASSERT_TRUE(b.flush(patience));
    EXPECT_EQ(read_back(file).size(), 2u * each);
}

// Another program holding the file: the cookies are read meanwhile, and
// what is saved waits and is written once it lets go, beside what the other
// program wrote.
TEST(CookieStore, WaitsForAnotherWriter)
{
    TempDir dir;
    const std::string file = fresh_file(dir);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT, host TEXT,"
                           " path TEXT, expiry INTEGER, lastAccessed INTEGER, isSecure INTEGER, isHttpOnly INTEGER,"
                           " sameSite INTEGER); BEGIN IMMEDIATE;"
                           "INSERT INTO moz_cookies (name, host, path, expiry) VALUES ('other', 'b.example', '/', "
                           "1900000000)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    Store store(file);
    store.load(now);
    EXPECT_EQ(store.loaded(patience, {}), std::vector<Cookie>{});
    store.save({cookie("a")});
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    ASSERT_TRUE(store.flush(patience));
    EXPECT_EQ(names(read_back(file)), (std::vector<std::string>{"other=/", "a=1/"}));
}

// A full disk: the cookies wait in memory, the user is told once, and they
// are written when there is room again.
TEST(CookieStore, AFullDiskIsToldAndWaitedOut)
{
    TempDir dir;
    const std::string mnt = dir.path() + "/mnt";
    ASSERT_EQ(g_mkdir(mnt.c_str(), 0700), 0);
    if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=512k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    Mount mounted(mnt);
    const std::string file = fresh_file_in(mnt);
    std::vector<bool> told;
    Store store(file);
    store.on_full([&told](bool full) { told.push_back(full); });
    store.load(now);
    ASSERT_TRUE(store.loaded(patience, {}));
    const std::string filler = mnt + "/filler";
    // As much as fits.
    if (FILE* f = fopen(filler.c_str(), "w")) {
        const std::string block(4096, 'x');
        while (fwrite(block.data(), 1, block.size(), f) == block.size() && fflush(f) == 0) {
        }
        fclose(f);
    }
    std::vector<Cookie> many;
    for (int i = 0; i < 300; ++i)
        many.push_back(cookie("c" + std::to_string(i), std::string(1000, 'v')));
    store.save(many);
    while (told.empty())
        g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(told, std::vector<bool>{true});
    ASSERT_EQ(unlink(filler.c_str()), 0);
    ASSERT_TRUE(store.flush(patience));
    while (told.size() < 2)
        g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    EXPECT_EQ(read_back(file).size(), 300u);
}

}  // namespace
