#include "engine/databasefile.h"

#include <glib.h>
#include <sqlite3.h>

#include <algorithm>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// How soon a file another program holds, or a full disk, is tried again.
constexpr std::chrono::milliseconds retry_interval{500};

bool exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

// Whether the file's owner is still there for its answers; only the
// window's thread reads or changes it.
struct DatabaseFile::Life {
    bool alive = true;
};

DatabaseFile::DatabaseFile(std::string path, sqlitefile::TableCheck own_table, Setup setup)
    : path_(std::move(path)), own_table_(std::move(own_table)), setup_(std::move(setup)),
      life_(std::make_shared<Life>()), thread_(&DatabaseFile::run, this)
{
}

DatabaseFile::~DatabaseFile()
{
    life_->alive = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        closing_by_ = Clock::now() + closing_wait;
    }
    wake_.notify_all();
    thread_.join();
}

void DatabaseFile::open()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wanted_ = true;
    }
    wake_.notify_all();
}

void DatabaseFile::write(Write write, std::function<void()> committed)
{
    push({Step::write, std::move(write), std::move(committed), {}, {}});
}

void DatabaseFile::empty_log()
{
    push({Step::empty_log, {}, {}, {}, {}});
}

sqlitefile::Checked DatabaseFile::checked() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return checked_;
}

void DatabaseFile::post_read(const std::string& name, std::function<std::function<void()>(sqlite3*)> ask)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::erase_if(steps_, [&](const Step& s) { return s.kind == Step::read && s.name == name; });
        steps_.push_back({Step::read, {}, {}, name, std::move(ask)});
    }
    wake_.notify_all();
}

void DatabaseFile::push(Step step)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++asked_;
        steps_.push_back(std::move(step));
    }
    wake_.notify_all();
}

bool DatabaseFile::flush(std::chrono::milliseconds most)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (done_ < asked_) {
        wanted_ = true;
        wake_.notify_all();
    }
    // Also the writes that those asked for in turn, as each is committed.
    return written_.wait_for(lock, most, [&] { return done_ >= asked_; });
}

void DatabaseFile::on_full(std::function<void(bool)> told)
{
    std::lock_guard<std::mutex> lock(mutex_);
    full_told_ = std::move(told);
}

// Hands the call to the window's thread, where it runs unless the file has
// gone meanwhile. An idle source of the default context, never a direct
// call: the window's thread may not be running its loop right now.
void DatabaseFile::tell(std::function<void()> what)
{
    struct Told {
        std::shared_ptr<Life> life;
        std::function<void()> what;
    };
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            auto* told = static_cast<Told*>(data);
            if (told->life->alive)
                told->what();
            return G_SOURCE_REMOVE;
        },
        new Told{life_, std::move(what)}, [](gpointer data) { delete static_cast<Told*>(data); });
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

// The thread: looks at the file when it is first wanted, then runs the steps
// in order, a write held up by the file letting the reads behind it by.
void DatabaseFile::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        const auto now = Clock::now();
        const bool writes_wait = asked_ > done_;
        if (closing_ && (!writes_wait || now >= closing_by_ || (looked_ && !db_)))
            break;
        const bool held = now < retry_at_;
        const auto later = closing_ ? std::min(retry_at_, closing_by_) : retry_at_;
        if (!looked_) {
            const bool read_waits = std::any_of(steps_.begin(), steps_.end(),
                                                [](const Step& s) { return s.kind == Step::read; });
            if (!(wanted_ || read_waits || (closing_ && writes_wait))) {
                wake_.wait(lock);
            } else if (held) {
                wake_.wait_until(lock, later);
            } else {
                lock.unlock();
                const bool opened = try_open();
                lock.lock();
                if (!opened)
                    retry_at_ = Clock::now() + retry_interval;
                else if (db_)
                    steps_.push_front({Step::setup, setup_, {}, {}, {}});
            }
            continue;
        }
        auto next = steps_.begin();
        if (held || closing_)
            next = std::find_if(steps_.begin(), steps_.end(),
                                [&](const Step& s) { return s.kind == Step::read ? !closing_ : !held; });
        if (next == steps_.end()) {
            if (closing_ && !held)
                break;
            if (held)
                wake_.wait_until(lock, later);
            else
                wake_.wait(lock);
            continue;
        }
        Step current = std::move(*next);
        steps_.erase(next);
        lock.unlock();
        const bool finished = step(current);
        lock.lock();
        if (!finished) {
            steps_.push_front(std::move(current));
            retry_at_ = Clock::now() + retry_interval;
        } else if (current.kind == Step::write || current.kind == Step::empty_log) {
            ++done_;
            written_.notify_all();
        }
    }
    // What could not be written by the end is let go: the owner waits no more.
    done_ = asked_;
    written_.notify_all();
    lock.unlock();
    sqlite3_close(db_);
    db_ = nullptr;
}

bool DatabaseFile::try_open()
{
    const sqlitefile::Checked checked = sqlitefile::prepare(path_, own_table_);
    if (checked.outcome == sqlitefile::Outcome::busy)
        return false;
    looked_ = true;
    if (checked.outcome != sqlitefile::Outcome::unusable)
        db_ = sqlitefile::open(path_);
    if (db_) {
        // In WAL mode a crash of the program loses no committed write; what
        // is deleted is overwritten, not only marked free.
        exec(db_, "PRAGMA synchronous = NORMAL");
        exec(db_, "PRAGMA secure_delete = ON");
    }
    std::lock_guard<std::mutex> lock(mutex_);
    checked_ = checked;
    return true;
}

bool DatabaseFile::step(Step& current)
{
    switch (current.kind) {
    case Step::read: {
        std::function<void()> answer = current.ask(db_);
        tell(std::move(answer));
        return true;
    }
    case Step::empty_log: {
        if (!db_)
            return true;
        int log = 0, moved = 0;
        const int result = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log, &moved);
        return !(result == SQLITE_BUSY || (result == SQLITE_OK && log > 0));
    }
    case Step::setup:
    case Step::write:
        return !db_ || transaction(current);
    }
    return true;
}

// One write as one transaction. False when it is to be tried again; a
// write that fails for good (a statement the file refuses) is let go.
bool DatabaseFile::transaction(const Step& write)
{
    int result = SQLITE_OK;
    if (exec(db_, "BEGIN IMMEDIATE")) {
        if (write.body(db_) && exec(db_, "COMMIT")) {
            if (write.committed)
                write.committed();
            if (full_) {
                full_ = false;
                std::lock_guard<std::mutex> lock(mutex_);
                if (auto told = full_told_)
                    tell([told] { told(false); });
            }
            return true;
        }
        result = sqlite3_extended_errcode(db_);
        exec(db_, "ROLLBACK");
    } else {
        result = sqlite3_extended_errcode(db_);
    }
    if ((result & 0xff) == SQLITE_FULL && !full_) {
        full_ = true;
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto told = full_told_)
            tell([told] { told(true); });
    }
    return !sqlitefile::passes(result);
}
