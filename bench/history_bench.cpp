// History benchmark: what the pages visited cost the window's thread with a
// full profile.
//
//     build/bench/history_bench [--dir DIR] [--pages 10000,100000] [--keys 30] [--favourites 100,1000]
//                               [--window]
//
// For each size it makes a history file of that many pages with titles (and
// 1,000 sites' zoom levels) in DIR (default $TMPDIR or /tmp), then runs a
// main loop with a ping every millisecond, as the window's loop runs, and
// prints:
//   - how long after opening the zoom levels are known and the file is
//     trimmed (to the pages kept, as another program reading the file sees
//     it), and the longest gap between pings (the window's longest stall)
//     meanwhile, while each key is looked for, and while 1,000 visits are
//     written;
//   - the keys typed while the file is trimmed, one after another, each
//     once the last was answered: how many were answered before the trim
//     ended, and how long their offers took;
//   - per key typed: how long suggest() holds the calling thread, and how
//     long until the offers are there (median and max);
//   - for comparison, the same search run on the calling thread, as the
//     window once ran it, on a copy of the untrimmed file;
//   - for the window "Historie": how long until the list of the last
//     visited 500 pages, of the next 500, of every page and of the pages a
//     text finds is there, and the longest stall meanwhile.
//
// With --favourites 100,1000,..., it makes a favourites file of each size
// and prints how long after opening the list is known, the longest stall
// meanwhile, and how long the favourites' search of each key (in memory,
// on the calling thread) takes, median and max.
//
// With --window (on a display: tools/harness/in_session.py gives one), it
// opens the window "Historie" on a file of the first size instead, its
// pages visited a second apart (most of them in one day), and prints the
// longest stall while its first rows are made, while each next part comes
// as the list is scrolled to its end, and while it is listed again for a
// visit with every page listed.
#include "engine/favourites.h"
#include "engine/history.h"
#include "web/historywindow.h"

#include <glib.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The longest gap between two pings of the main loop since reset().
class Ping {
public:
    Ping() { source_ = g_timeout_add(1, tick, this); }
    ~Ping() { g_source_remove(source_); }
    void reset()
    {
        last_ = Clock::now();
        longest_ = {};
    }
    double longest_ms() const { return ms(longest_); }

private:
    static gboolean tick(gpointer self)
    {
        auto* ping = static_cast<Ping*>(self);
        const auto now = Clock::now();
        ping->longest_ = std::max(ping->longest_, now - ping->last_);
        ping->last_ = now;
        return G_SOURCE_CONTINUE;
    }
    guint source_;
    Clock::time_point last_ = Clock::now();
    Clock::duration longest_{};
};

template <typename Done>
void run_until(Done done)
{
    while (!done())
        g_main_context_iteration(nullptr, TRUE);
}

// A file of `pages` pages with titles and 1,000 zoom levels, in the layout
// the history makes.
void make_file(const std::string& path, int pages)
{
    std::filesystem::remove(path);
    {
        History history(path);
        history.open();
        history.flush(std::chrono::seconds(60));
    }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* page = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO pages (address, title, folded, visits, last_visit) VALUES (?, ?, ?, ?, ?)",
                       -1, &page, nullptr);
    const std::int64_t now = g_get_real_time() / G_USEC_PER_SEC;
    for (int i = 0; i < pages; ++i) {
        const std::string address = "https://www.stranka" + std::to_string(i % 500) + ".cz/clanek/" + std::to_string(i);
        const std::string title = "Článek číslo " + std::to_string(i) + " o žluťoučkém koni a jiných věcech";
        const std::string folded = History::folded(address + "\n" + title);
        sqlite3_bind_text(page, 1, address.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(page, 2, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(page, 3, folded.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(page, 4, 1 + i % 7);
        sqlite3_bind_int64(page, 5, now - i);
        sqlite3_step(page);
        sqlite3_reset(page);
    }
    sqlite3_finalize(page);
    for (int i = 0; i < 1000; ++i)
        sqlite3_exec(db,
                     ("INSERT INTO zoom VALUES ('www.stranka" + std::to_string(i) + ".cz', 1.25, " +
                      std::to_string(now - i) + ")")
                         .c_str(),
                     nullptr, nullptr, nullptr);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The typed texts: what a user types into the box, key by key.
std::vector<std::string> typed(int keys)
{
    const std::string words = "zlutoucky kun clanek 4711 stranka12";
    std::vector<std::string> texts;
    for (int i = 1; i <= keys; ++i)
        texts.push_back(words.substr(0, static_cast<std::size_t>(i) % words.size() + 1));
    return texts;
}

// The search as the window once ran it: on its own thread.
double search_here_ms(const std::string& path, const std::string& text)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const auto start = Clock::now();
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT address, title FROM pages WHERE instr(folded, ?) > 0 "
                       "ORDER BY visits DESC, last_visit DESC LIMIT 8",
                       -1, &query, nullptr);
    const std::string key = History::folded(text);
    sqlite3_bind_text(query, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(query) == SQLITE_ROW) {
    }
    sqlite3_finalize(query);
    const double took = ms(Clock::now() - start);
    sqlite3_close(db);
    return took;
}

// The number the query reads from the file, as another program reads it.
long long count(sqlite3* db, const char* query)
{
    sqlite3_stmt* statement = nullptr;
    long long answer = -1;
    if (sqlite3_prepare_v2(db, query, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        answer = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return answer;
}

// Watches, on a thread of its own, for the file to hold no more pages than
// are kept.
class TrimWatch {
public:
    explicit TrimWatch(const std::string& path)
        : thread_([this, path] {
              sqlite3* db = nullptr;
              sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
              while (count(db, "SELECT count(*) FROM pages") > History::keep_pages)
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              sqlite3_close(db);
              at_ = Clock::now();
              done_ = true;
          })
    {
    }
    ~TrimWatch() { thread_.join(); }
    bool done() const { return done_; }
    Clock::time_point at() const { return at_; }

private:
    std::atomic<bool> done_{false};
    Clock::time_point at_;
    std::thread thread_;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void bench(const std::string& dir, int pages, int keys)
{
    const std::string path = dir + "/history-bench-" + std::to_string(pages) + ".sqlite";
    make_file(path, pages);
    const std::string copy = path + ".copy";
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    Ping ping;
    History history(path);
    // As in the program: the file is not opened before it is asked for.
    history.wait();

    // Opening: looked at and its zoom levels read, then trimmed; keys are
    // typed meanwhile.
    ping.reset();
    auto start = Clock::now();
    const auto opened = start;
    history.open();
    TrimWatch trim(path);
    run_until([&history] { return history.zoom_known(); });
    const double open_ms = ms(Clock::now() - start);
    std::vector<double> during;
    for (const std::string& text : typed(1000)) {
        if (trim.done())
            break;
        bool done = false;
        start = Clock::now();
        history.suggest(text, 8, [&done](const std::vector<History::Page>&) { done = true; });
        run_until([&done] { return done; });
        if (!trim.done())
            during.push_back(ms(Clock::now() - start));
    }
    run_until([&trim] { return trim.done(); });
    const double trimmed_ms = ms(trim.at() - opened), open_stall = ping.longest_ms();

    std::vector<double> held, answered, here;
    ping.reset();
    for (const std::string& text : typed(keys)) {
        bool done = false;
        start = Clock::now();
        history.suggest(text, 8, [&done](const std::vector<History::Page>&) { done = true; });
        held.push_back(ms(Clock::now() - start));
        run_until([&done] { return done; });
        answered.push_back(ms(Clock::now() - start));
    }
    const double keys_stall = ping.longest_ms();
    for (const std::string& text : typed(keys))
        here.push_back(search_here_ms(copy, text));

    // The window's list: its first part, the part after it, all at once,
    // and a search.
    constexpr int part = 500;
    auto list_ms = [&history](const std::string& text, const std::optional<History::Visit>& after, int limit,
                              std::optional<History::Visit>* last) {
        bool done = false;
        const auto asked = Clock::now();
        history.list(text, after, limit, [&done, last](const std::vector<History::Visit>& pages) {
            if (last && !pages.empty())
                *last = pages.back();
            done = true;
        });
        run_until([&done] { return done; });
        return ms(Clock::now() - asked);
    };
    ping.reset();
    std::optional<History::Visit> last;
    const double first_ms = list_ms("", std::nullopt, part, &last);
    const double next_ms = list_ms("", last, part, nullptr);
    const double all_ms = list_ms("", std::nullopt, pages, nullptr);
    const double found_ms = list_ms("stranka12", std::nullopt, part, nullptr);
    const double list_stall = ping.longest_ms();

    ping.reset();
    start = Clock::now();
    for (int i = 0; i < 1000; ++i)
        history.visited("https://www.nova" + std::to_string(i) + ".cz/");
    const double queue_ms = ms(Clock::now() - start);
    bool written = false;
    g_idle_add(
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &written);
    run_until([&written] { return written; });
    history.flush(std::chrono::seconds(60));
    const double writes_stall = ping.longest_ms();

    std::printf("%7d pages: zoom levels read %.0f ms after opening, trimmed after %.0f ms (longest stall %.1f ms)\n",
                pages, open_ms, trimmed_ms, open_stall);
    if (during.empty())
        std::printf("               no key answered during the trim\n");
    else
        std::printf("               %zu keys answered during the trim, one after another: offers after median "
                    "%.1f ms, max %.1f ms\n",
                    during.size(), median(during), *std::max_element(during.begin(), during.end()));
    std::printf("               per key: thread held median %.3f ms, max %.3f ms; offers after median %.1f ms, "
                "max %.1f ms; longest stall %.1f ms\n",
                median(held), *std::max_element(held.begin(), held.end()), median(answered),
                *std::max_element(answered.begin(), answered.end()), keys_stall);
    std::printf("               the same search on the calling thread, untrimmed file: median %.1f ms, max %.1f ms\n",
                median(here), *std::max_element(here.begin(), here.end()));
    std::printf("               list of visits: first %d after %.1f ms, next %d after %.1f ms, all after %.1f ms, "
                "found by a text after %.1f ms; longest stall %.1f ms\n",
                part, first_ms, part, next_ms, all_ms, found_ms, list_stall);
    std::printf("               1,000 visits: %.2f ms to ask for on the calling thread; longest stall %.1f ms\n",
                queue_ms, writes_stall);
    for (const std::string& file : {copy, path, path + "-wal", path + "-shm"})
        std::filesystem::remove(file);
}

// Runs the main loop for a moment, for what a change brings (the rows laid
// out), and gives the longest stall since the ping was reset.
double settled_stall(Ping& ping)
{
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    run_until([until] { return Clock::now() >= until; });
    return ping.longest_ms();
}

void bench_window(const std::string& dir, int pages)
{
    const std::string path = dir + "/history-window-bench.sqlite";
    make_file(path, pages);
    {
        History history(path);
        Gtk::Window owner;
        owner.show();
        HistoryWindow window(owner, history, [](const std::string&) {});
        auto rows = [&window] {
            int listed = 0;
            for (const auto& day : window.Pages()->children())
                listed += static_cast<int>(day.children().size());
            return listed;
        };
        Ping ping;
        ping.reset();
        window.Open();
        run_until([&rows] { return rows() > 0; });
        const double first = settled_stall(ping);
        std::vector<double> parts;
        auto scroll = window.Scroll.get_vadjustment();
        const int kept = std::min(pages, History::keep_pages);
        while (rows() < kept) {
            const int before = rows();
            ping.reset();
            scroll->set_value(scroll->get_upper() - scroll->get_page_size());
            run_until([&] { return rows() > before; });
            parts.push_back(settled_stall(ping));
        }
        ping.reset();
        history.visited("https://www.nova.cz/");
        const double refresh = settled_stall(ping);
        std::printf("window Historie, %d pages of the last hours: first %d rows: longest stall %.1f ms\n", kept,
                    HistoryWindow::rows_per_part, first);
        if (!parts.empty())
            std::printf("               each next part: longest stall first %.1f ms, median %.1f ms, last %.1f ms\n",
                        parts.front(), median(parts), parts.back());
        std::printf("               a visit with all %d rows listed, at the end: longest stall %.1f ms\n", rows(),
                    refresh);
    }
    for (const std::string& file : {path, path + "-wal", path + "-shm"})
        std::filesystem::remove(file);
}

// A favourites file of `count` favourites with titles.
void make_favourites(const std::string& path, int count)
{
    std::filesystem::remove(path);
    Favourites favourites(path);
    favourites.open();
    run_until([&favourites] { return favourites.known(); });
    for (int i = 0; i < count; ++i)
        favourites.add("https://www.stranka" + std::to_string(i) + ".cz/clanek/" + std::to_string(i),
                       "Oblíbený článek číslo " + std::to_string(i) + " o žluťoučkém koni");
    favourites.flush(std::chrono::seconds(600));
}

void bench_favourites(const std::string& dir, int count, int keys)
{
    const std::string path = dir + "/favourites-bench-" + std::to_string(count) + ".sqlite";
    make_favourites(path, count);
    Ping ping;
    Favourites favourites(path);
    ping.reset();
    auto start = Clock::now();
    favourites.open();
    run_until([&favourites] { return favourites.known(); });
    const double open_ms = ms(Clock::now() - start), open_stall = ping.longest_ms();
    std::vector<double> held;
    std::size_t found = 0;
    for (const std::string& text : typed(keys)) {
        start = Clock::now();
        found += favourites.matching(text, 8).size();
        held.push_back(ms(Clock::now() - start));
    }
    std::printf("%7d favourites: known %.1f ms after opening (longest stall %.1f ms); per key in memory: "
                "median %.3f ms, max %.3f ms (%zu found)\n",
                count, open_ms, open_stall, median(held), *std::max_element(held.begin(), held.end()), found);
    for (const std::string& file : {path, path + "-wal", path + "-shm"})
        std::filesystem::remove(file);
}

// The numbers of a comma-separated list.
std::vector<int> numbers(const char* list)
{
    std::vector<int> out;
    gchar** parts = g_strsplit(list, ",", -1);
    for (gchar** part = parts; *part; ++part)
        out.push_back(std::atoi(*part));
    g_strfreev(parts);
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = tmp && *tmp ? tmp : "/tmp";
    std::vector<int> sizes = {10000, 100000};
    std::vector<int> favourites;
    int keys = 30;
    bool window = false;
    for (int i = 1; i < argc; ++i) {
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (std::strcmp(argv[i], "--window") == 0) {
            window = true;
            continue;
        }
        if (!value)
            break;
        if (std::strcmp(argv[i], "--dir") == 0)
            dir = value;
        else if (std::strcmp(argv[i], "--keys") == 0)
            keys = std::max(1, std::atoi(value));
        else if (std::strcmp(argv[i], "--pages") == 0)
            sizes = numbers(value);
        else if (std::strcmp(argv[i], "--favourites") == 0)
            favourites = numbers(value);
        ++i;
    }
    if (window) {
        Gtk::Main kit(nullptr, nullptr);
        bench_window(dir, sizes.front());
        return 0;
    }
    for (int pages : sizes)
        bench(dir, pages, keys);
    for (int count : favourites)
        bench_favourites(dir, count, keys);
    return 0;
}
