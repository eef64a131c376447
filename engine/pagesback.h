#pragma once
// The pages of both tabs, with their back and forward lists, kept in a file
// of the data folder while the program runs, so that a start after a run
// that did not end properly (killed, a power cut) can offer them back. A
// normal end removes the file.
//
// The file is held (an advisory lock on the lock file beside it) by the run
// that keeps it: a second copy of the program in the same profile finds it
// held, keeps nothing and takes nothing, as the first copy's pages are alive.
// Every look at the disk is on a thread of its own; the file is replaced as
// a whole (a temporary file renamed over it), so it is never half written.
// A file that cannot be read is moved aside and nothing is offered.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <glibmm/dispatcher.h>

namespace pagesback {

// A tab's pages as its view gives them (WebView::SessionState), in tab order.
using State = std::vector<std::uint8_t>;

// The file's text for the tabs' states, and the states read back from it
// (none when the text is not one written so: cut short, changed, another
// file's).
std::string encode(const std::vector<State>& tabs);
std::optional<std::vector<State>> decode(const std::string& text);

// What the start found.
struct Found {
    enum class Kind {
        nothing,     // no pages left behind
        left,        // the pages of a run that did not end properly
        damaged,     // a file that could not be read, moved aside (aside holds its new name)
        elsewhere,   // another copy of the program keeps the file: this run keeps nothing
    } kind = Kind::nothing;
    std::vector<State> tabs{};
    std::string aside{};
};

// The line the tab's bottom panel tells what was found with, if any.
std::string notice(const Found& found);

class File {
public:
    // Nothing is looked at until open().
    explicit File(std::string path);
    // What is still to be written is written (the file stays: the run did
    // not end by close()), and the lock is let go.
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    const std::string& path() const { return path_; }
    // The lock file beside it.
    std::string lock_path() const { return path_ + ".lock"; }

    // Takes the file for this run and reads what an earlier run left in it;
    // `found` is told on the window's thread. Once only.
    void open(std::function<void(const Found&)> found);
    // Whether open() found the file this run's to keep (told already).
    bool kept() const { return kept_; }
    // Keeps the tabs' states in place of those kept before, when the file
    // is this run's; of several asked for before the thread gets to them,
    // only the newest is written.
    void keep(std::vector<State> tabs);
    // The normal end: the file goes, after the writes asked for before,
    // and the lock is let go.
    void close();
    // Waits until what was asked is done, `most` at most; true when it is.
    bool flush(std::chrono::milliseconds most);

private:
    enum class Step { open, write, remove };
    void start();
    void run();
    void do_step(Step step, std::vector<State>& tabs);
    Found take();
    bool write(const std::vector<State>& tabs);
    void found_told();

    const std::string path_;
    bool kept_ = false;
    bool closed_ = false;
    std::function<void(const Found&)> found_;
    // Made by open(), on the window's thread.
    std::unique_ptr<Glib::Dispatcher> dispatcher_;

    // Shared with the thread, under the mutex.
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Step> steps_;
    std::vector<State> newest_;  // what the write step writes
    bool busy_ = false;
    bool ending_ = false;
    std::optional<Found> result_;

    // The thread's own.
    int lock_ = -1;
    bool ours_ = false;

    std::thread thread_;
};

}  // namespace pagesback
