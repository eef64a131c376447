#pragma once
// The list of downloads: this run's and earlier ones, each with its file's
// name and folder, its size, when it started and ended, how it ended and
// the address it came from. Kept in an SQLite file of the user's data
// folder, used on a thread of its own (DatabaseFile): a download is written
// when it starts and when it ends, never at each step between. One still
// running when the program ends is kept as interrupted. A damaged file is
// moved aside and a fresh one started; with no usable file the list lasts
// for the run.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <sigc++/sigc++.h>

#include "engine/databasefile.h"
#include "engine/download.h"

class DownloadList {
public:
    // Seconds since the epoch; tests give a clock of their own.
    using Clock = std::function<std::int64_t()>;

    // Only the newest are kept in the file.
    static constexpr int keep_entries = 1000;

    struct Entry {
        std::int64_t id = 0;
        std::string name;     // the file's name in its folder
        std::string folder;
        std::string address;  // where it came from
        std::uint64_t received = 0, total = 0;  // bytes written, of how many (0: not known)
        std::int64_t started = 0, ended = 0;    // seconds since the epoch; ended 0 while it runs
        download::End end = download::End::running;
        std::string reason;  // why it failed
        // The file's path.
        std::string path() const;
    };

    explicit DownloadList(std::string path, Clock clock = {});
    DownloadList(const DownloadList&) = delete;
    DownloadList& operator=(const DownloadList&) = delete;

    // Opens the file on its thread and reads the earlier downloads, which
    // join the list with signal_changed. A download that starts opens it too.
    void open();
    // Whether the earlier downloads are in the list.
    bool loaded() const { return loaded_; }

    // A download started; returns its id. Cancel stops it while it runs.
    std::int64_t add(const std::string& name, const std::string& folder, const std::string& address,
                     std::uint64_t total, std::function<void()> cancel);
    // More of it was written (kept in memory only).
    void received(std::int64_t id, std::uint64_t bytes, std::uint64_t total);
    // It ended; a done one under the name the file took.
    void ended(std::int64_t id, download::End end, const std::string& reason, const std::string& name,
               std::uint64_t bytes);
    // Stops a running download.
    void cancel(std::int64_t id);
    // Takes the entry off the list (the file itself stays where it is).
    void remove(std::int64_t id);
    // Takes every download that is over off the list.
    void clear();
    // The program ends: the downloads still running are kept as interrupted.
    void interrupt_running();

    // Newest first.
    const std::vector<Entry>& entries() const { return entries_; }
    const Entry* find(std::int64_t id) const;

    // Entries joined or left the list.
    sigc::signal<void()>& signal_changed() { return changed_; }
    // One entry's progress or end.
    sigc::signal<void(std::int64_t)>& signal_entry_changed() { return entry_changed_; }
    // What the user is to be told of the file (moved aside, unusable), once.
    sigc::signal<void(const std::string&)>& signal_notice() { return notice_; }

    // Waits until what was asked to be written is written, `most` at most.
    bool flush(std::chrono::milliseconds most);

private:
    Entry* entry(std::int64_t id);
    void write_entry(const Entry& entry);
    void read(std::vector<Entry> earlier);

    Clock clock_;
    bool opened_ = false;
    bool loaded_ = false;
    std::vector<Entry> entries_;
    // Taken off the list before the file's downloads were read.
    std::vector<std::int64_t> removed_;
    // What stops each running download of this run, by id.
    std::vector<std::pair<std::int64_t, std::function<void()>>> cancels_;
    sigc::signal<void()> changed_;
    sigc::signal<void(std::int64_t)> entry_changed_;
    sigc::signal<void(const std::string&)> notice_;
    // Last, so that it goes first: no answer of its comes to a half-gone list.
    DatabaseFile file_;
};
