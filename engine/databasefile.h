#pragma once
// A database file of the user's data folder used on a thread of its own, so
// that the window never waits for the disk, for a large file, or for another
// program holding the file. The file is looked at (sqlitefile::prepare) and
// opened there when first needed. Writes run there in the order given, each
// as one transaction; one that meets the file held by another program, or a
// full disk, waits in memory and is tried again until it is written, the
// ones after it waiting behind it. Reads see every write asked for before
// them, except while those wait for the file: then they read what is there.
// Answers come back on the window's thread (the default main context).
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/sqlitefile.h"

class DatabaseFile {
public:
    // Makes the program's tables in the open file; false when it could not.
    // It runs each time the file is opened, as the first write.
    using Setup = std::function<bool(sqlite3*)>;
    // A write: true when it was written (its transaction is then committed).
    using Write = std::function<bool(sqlite3*)>;

    // How long the last writes are waited for when the file is closed.
    static constexpr std::chrono::milliseconds closing_wait{500};

    DatabaseFile(std::string path, sqlitefile::TableCheck own_table, Setup setup);
    // Writes what still waits, for closing_wait at most, and closes the file.
    ~DatabaseFile();
    DatabaseFile(const DatabaseFile&) = delete;
    DatabaseFile& operator=(const DatabaseFile&) = delete;

    // Looks at the file and opens it, when that has not been done yet.
    // Writes wait for this; a read asks for it itself.
    void open();

    // Runs the write on the file's thread, after those asked for before;
    // `committed` runs there once its transaction is committed.
    void write(Write write, std::function<void()> committed = {});
    // After the writes before it: forgets what the log still holds, so that
    // nothing deleted stays on disk (the log is written into the file and
    // emptied). Tried again while a reader of another program is in the way.
    void empty_log();

    // Runs the query on the file's thread, with the open file (null when
    // there is no usable one), and hands its answer to `done` on the
    // window's thread. A read of the same name not run yet is dropped: the
    // newest one wins.
    template <typename T>
    void read(const std::string& name, std::function<T(sqlite3*)> query, std::function<void(T)> done)
    {
        post_read(name, [query = std::move(query), done = std::move(done)](sqlite3* db) {
            auto answer = std::make_shared<T>(query(db));
            return std::function<void()>([done, answer] { done(std::move(*answer)); });
        });
    }

    // Waits on the calling thread until every write asked for so far is
    // written, and those they asked for as they were committed, for `most`
    // at most; true when they are.
    bool flush(std::chrono::milliseconds most);

    // What was found when the file was looked at; usable until then.
    sqlitefile::Checked checked() const;

    // Told on the window's thread when writes start waiting for room on the
    // disk (true) and are written again (false).
    void on_full(std::function<void(bool)> told);

private:
    struct Life;
    struct Step {
        enum Kind { setup, write, empty_log, read } kind;
        Write body;                                          // setup, write
        std::function<void()> committed;                     // write
        std::string name;                                    // read
        std::function<std::function<void()>(sqlite3*)> ask;  // read
    };

    void post_read(const std::string& name, std::function<std::function<void()>(sqlite3*)> ask);
    void push(Step step);
    void run();
    bool try_open();
    // Runs one step with the lock let go; false when it is to be tried again.
    bool step(Step& step);
    bool transaction(const Step& write);
    void tell(std::function<void()> what);

    const std::string path_;
    const sqlitefile::TableCheck own_table_;
    const Setup setup_;
    const std::shared_ptr<Life> life_;

    // Shared with the thread, under the mutex.
    mutable std::mutex mutex_;
    std::condition_variable wake_, written_;
    std::deque<Step> steps_;
    bool wanted_ = false;  // open() asked for
    bool closing_ = false;
    std::chrono::steady_clock::time_point retry_at_{}, closing_by_{};
    // Writes and log emptyings asked for and done (in order), the setup not counted.
    unsigned long asked_ = 0, done_ = 0;
    std::function<void(bool)> full_told_;
    sqlitefile::Checked checked_{sqlitefile::Outcome::usable, {}};

    // The thread's own.
    sqlite3* db_ = nullptr;
    bool looked_ = false;  // prepared: db_ open, or no usable file
    bool full_ = false;

    std::thread thread_;
};
