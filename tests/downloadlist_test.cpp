// The list of downloads, kept in a file of a throwaway folder: what is kept
// of each download across runs and how it ended, removal, and a file that is
// damaged or held by another program.
#include "engine/downloadlist.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/otherwriter.h"
#include "tests/testfiles.h"

namespace {

using download::End;

// How long a test waits for the file's thread: far more than it ever takes.
constexpr std::chrono::seconds patience{30};

// The list once the earlier downloads are read.
const std::vector<DownloadList::Entry>& loaded(DownloadList& list)
{
    list.open();
    while (!list.loaded())
        g_main_context_iteration(nullptr, TRUE);
    return list.entries();
}

// What the list shows of a download, in one line.
std::string line(const DownloadList::Entry& e)
{
    return e.name + " | " + e.folder + " | " + std::to_string(e.received) + "/" + std::to_string(e.total) + " | " +
           std::to_string(e.started) + "-" + std::to_string(e.ended) + " | " + download::end_text(e.end, e.reason) +
           " | " + e.address;
}

std::vector<std::string> lines(const std::vector<DownloadList::Entry>& entries)
{
    std::vector<std::string> out;
    for (const auto& entry : entries)
        out.push_back(line(entry));
    return out;
}

class DownloadListFile : public testing::Test {
protected:
    TempDir dir;
    const std::string path = dir.path() + "/downloads.sqlite";
    std::int64_t now = 1'800'000'000;
    DownloadList::Clock clock = [this] { return now++; };
};

// Each download is kept as it ended, newest first; one still running when
// the program ends is kept as interrupted, and progress between its start
// and its end is not written.
TEST_F(DownloadListFile, EachDownloadIsKeptAsItEndedAfterReopening)
{
    int cancels = 0;
    {
        DownloadList list(path, clock);
        const auto done = list.add("zprava.pdf", "/home/jana/Stažené", "https://example.org/zprava", 0, {});
        list.received(done, 500, 1000);
        list.ended(done, End::done, "", "zprava (2).pdf", 1000);
        const auto failed = list.add("velky.iso", "/media/usb", "https://example.org/iso", 9000, {});
        list.received(failed, 4000, 9000);
        list.ended(failed, End::failed, download::failure_reason(download::Failure::disk_full), "", 4000);
        const auto cancelled = list.add("b.bin", "/tmp", "http://127.0.0.1/b", 10, [&] { ++cancels; });
        list.cancel(cancelled);
        list.ended(cancelled, End::cancelled, "", "", 3);
        // Over: cancelling it again reaches nothing.
        list.cancel(cancelled);
        const auto running = list.add("bezi.bin", "/tmp", "http://127.0.0.1/bezi", 100, [&] { ++cancels; });
        list.received(running, 50, 100);
        ASSERT_TRUE(list.flush(patience));
        list.interrupt_running();
        ASSERT_TRUE(list.flush(patience));
    }
    EXPECT_EQ(cancels, 1);
    DownloadList next(path, clock);
    EXPECT_EQ(lines(loaded(next)), (std::vector<std::string>{
                                       "bezi.bin | /tmp | 50/100 | 1800000006-1800000007 | Přerušeno | "
                                       "http://127.0.0.1/bezi",
                                       "b.bin | /tmp | 3/10 | 1800000004-1800000005 | Zrušeno | http://127.0.0.1/b",
                                       "velky.iso | /media/usb | 4000/9000 | 1800000002-1800000003 | Selhalo: na "
                                       "disku došlo místo | https://example.org/iso",
                                       "zprava (2).pdf | /home/jana/Stažené | 1000/1000 | 1800000000-1800000001 | "
                                       "Dokončeno | https://example.org/zprava",
                                   }));
    EXPECT_EQ(next.entries()[3].path(), "/home/jana/Stažené/zprava (2).pdf");
}

// A run that died with a download running leaves it interrupted, not
// running for ever; this run's downloads come before the earlier ones.
TEST_F(DownloadListFile, ADownloadOfARunThatDiedIsInterrupted)
{
    {
        DownloadList died(path, clock);
        died.add("napul.bin", "/tmp", "http://127.0.0.1/napul", 0, {});
        ASSERT_TRUE(died.flush(patience));
    }
    DownloadList next(path, clock);
    next.add("nove.bin", "/tmp", "http://127.0.0.1/nove", 0, {});
    const auto& entries = loaded(next);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "nove.bin");
    EXPECT_EQ(entries[0].end, End::running);
    EXPECT_EQ(entries[1].name, "napul.bin");
    EXPECT_EQ(entries[1].end, End::interrupted);
}

// Removing an entry, and clearing the list, is kept; clearing leaves what
// still runs.
TEST_F(DownloadListFile, RemovalIsKeptAndClearingLeavesRunningDownloads)
{
    {
        DownloadList list(path, clock);
        const auto a = list.add("a.txt", "/tmp", "", 0, {});
        list.ended(a, End::done, "", "", 1);
        const auto b = list.add("b.txt", "/tmp", "", 0, {});
        list.ended(b, End::done, "", "", 2);
        const auto c = list.add("c.txt", "/tmp", "", 0, {});
        list.ended(c, End::failed, "server soubor nevydal", "", 0);
        list.add("bezi.txt", "/tmp", "", 0, {});
        list.remove(b);
        EXPECT_EQ(list.entries().size(), 3u);
        ASSERT_TRUE(list.flush(patience));
    }
    {
        DownloadList list(path, clock);
        std::vector<std::string> names;
        for (const auto& entry : loaded(list))
            names.push_back(entry.name);
        EXPECT_EQ(names, (std::vector<std::string>{"bezi.txt", "c.txt", "a.txt"}));
        const auto d = list.add("d.txt", "/tmp", "", 0, {});
        list.clear();
        ASSERT_EQ(list.entries().size(), 1u);
        EXPECT_EQ(list.entries()[0].id, d);
        ASSERT_TRUE(list.flush(patience));
    }
    DownloadList last(path, clock);
    const auto& entries = loaded(last);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "d.txt");
}

// A download taken off the list before the file was read (the read was
// asked for as the download started) does not come back with the read.
TEST_F(DownloadListFile, ADownloadRemovedBeforeTheFileIsReadStaysRemoved)
{
    for (bool clearing : {false, true}) {
        SCOPED_TRACE(clearing ? "Vymazat seznam" : "Odebrat ze seznamu");
        DownloadList list(dir.path() + (clearing ? "/cleared.sqlite" : "/removed.sqlite"), clock);
        const auto id = list.add("pryc.txt", "/tmp", "", 0, {});
        list.ended(id, End::done, "", "", 1);
        if (clearing)
            list.clear();
        else
            list.remove(id);
        EXPECT_TRUE(loaded(list).empty());
    }
}

// A damaged file is kept aside and a fresh one used; the user is told once,
// and nothing else is lost.
TEST_F(DownloadListFile, ADamagedFileIsMovedAsideAndToldOnce)
{
    write_file(path, binary_junk());
    std::vector<std::string> told;
    {
        DownloadList list(path, clock);
        list.signal_notice().connect([&](const std::string& text) { told.push_back(text); });
        const auto id = list.add("a.txt", "/tmp", "", 0, {});
        list.ended(id, End::done, "", "", 5);
        EXPECT_EQ(loaded(list).size(), 1u);
        ASSERT_TRUE(list.flush(patience));
    }
    EXPECT_EQ(told, std::vector<std::string>{"Soubor se seznamem stažených souborů byl poškozený nebo nešel "
                                             "zapisovat, a proto byl odložen jako „downloads.sqlite.poškozený-1“. "
                                             "Seznam se ukládá do nového souboru."});
    EXPECT_EQ(read_file(path + ".poškozený-1"), binary_junk());
    DownloadList next(path, clock);
    next.signal_notice().connect([&](const std::string& text) { told.push_back(text); });
    ASSERT_EQ(loaded(next).size(), 1u);
    EXPECT_EQ(next.entries()[0].name, "a.txt");
    EXPECT_EQ(told.size(), 1u);
}

// Another program holding the file's write lock: the file is not moved
// aside, the list is read meanwhile, and what is written waits and is
// written once it lets go, beside what the other program committed.
TEST_F(DownloadListFile, AHeldFileIsWaitedForAndNothingIsLost)
{
    {
        DownloadList earlier(path, clock);
        const auto id = earlier.add("drive.txt", "/tmp", "", 0, {});
        earlier.ended(id, End::done, "", "", 1);
        ASSERT_TRUE(earlier.flush(patience));
    }
    OtherWriter other(path, "BEGIN IMMEDIATE",
                      "INSERT INTO downloads (id, name, folder, address, received, total, started, ended, state) "
                      "VALUES (7, 'jinde.txt', '/tmp', '', 1, 1, 1, 2, 'done');");
    ASSERT_TRUE(other.holding());
    {
        DownloadList list(path, clock);
        const auto id = list.add("behem.txt", "/tmp", "", 0, {});
        list.ended(id, End::done, "", "", 2);
        ASSERT_EQ(loaded(list).size(), 2u);
        EXPECT_EQ(list.entries()[1].name, "drive.txt");
        EXPECT_TRUE(other.commit());
        EXPECT_TRUE(list.flush(patience));
    }
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"downloads.sqlite"});
    DownloadList next(path, clock);
    std::vector<std::string> names;
    for (const auto& entry : loaded(next))
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"behem.txt", "drive.txt", "jinde.txt"}));
}

}  // namespace
