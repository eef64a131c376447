// The cookies kept between runs: only what changed is written, what is
// written reads back whole, expired cookies go, and two copies of the
// program writing at once lose nothing.
#include "engine/cookiestore.h"

#include "engine/cookiefile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <thread>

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
std::string fresh_file(const TempDir& dir)
{
    const std::string file = dir.path() + "/cookies.sqlite";
    EXPECT_EQ(cookiefile::prepare(file).outcome, cookiefile::Outcome::usable);
    return file;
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

TEST(CookieStore, KeepsWhatWasSavedAndDropsExpiredCookies)
{
    TempDir dir;
    const std::string file = fresh_file(dir);
    {
        Store store(file);
        ASSERT_TRUE(store.ok());
        Cookie expired = cookie("old");
        expired.expiry = now - 1;
        Cookie strict = cookie("s", "hodnota; s čárkou, a \"uvozovkami\"", "/cesta");
        strict.same_site = 2;
        strict.http_only = true;
        ASSERT_TRUE(store.save({{cookie("a"), strict, expired, cookie("gone")}, {}}));
        ASSERT_TRUE(store.save({{cookie("a", "2")}, {cookie("gone")}}));
    }
    Store again(file);
    const std::vector<Cookie> loaded = again.load(now);
    ASSERT_EQ(names(loaded), (std::vector<std::string>{"s=hodnota; s čárkou, a \"uvozovkami\"/cesta", "a=2/"}));
    EXPECT_EQ(loaded[0], (Cookie{"s", "hodnota; s čárkou, a \"uvozovkami\"", ".a.example", "/cesta", now + 86400,
                                 true, true, 2}));
    // The expired one goes from the file with the next write.
    ASSERT_TRUE(again.save({{cookie("b")}, {}}));
    EXPECT_EQ(Store(file).load(now - 10).size(), 3u);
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

    Store store(file);
    EXPECT_EQ(store.load(now), (std::vector<Cookie>{{"prihlasen", "ano", "127.0.0.1", "/", 1900000000, false, true, 1}}));
}

// Two copies of the program in one profile, each writing its cookies one
// by one at the same moment: every cookie of both is kept.
TEST(CookieStore, TwoCopiesWritingAtOnceLoseNothing)
{
    TempDir dir;
    const std::string file = fresh_file(dir);
    constexpr int each = 300;
    auto copy = [&file](const std::string& prefix) {
        Store store(file);
        std::vector<Cookie> mine;
        for (int i = 0; i < each; ++i) {
            std::vector<Cookie> next = mine;
            next.push_back(cookie(prefix + std::to_string(i)));
            if (store.save(cookiestore::changes(mine, next)))
                mine = next;
        }
    };
    std::thread a(copy, "a");
    std::thread b(copy, "b");
    a.join();
    b.join();
    EXPECT_EQ(Store(file).load(now).size(), 2u * each);
}

// A copy in the middle of a long write is waited for.
TEST(CookieStore, WaitsForAnotherCopysWrite)
{
    TempDir dir;
    const std::string file = fresh_file(dir);
    Store store(file);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; DELETE FROM moz_cookies;", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread done([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    EXPECT_TRUE(store.save({{cookie("a")}, {}}));
    done.join();
    sqlite3_close(other);
    EXPECT_EQ(names(store.load(now)), std::vector<std::string>{"a=1/"});
}

}  // namespace
