/*
 * Saves the tabs' states to a file and reads them back, doing its file work on a thread of its
 * own. open() queues an open step. Its result (the tabs left from last time, a damaged file, or a
 * file held by another running copy) comes back through a Glib::Dispatcher to found_told on the
 * thread that called open(). Only after that can keep() queue writes; close() queues removing the
 * file. The steps run in order from steps_, which is shared under mutex_. An exclusive flock on a
 * separate lock file decides which copy owns the tabs file.
 */
#include "engine/pagesback.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace pagesback {

namespace {

// What the file starts with, then the number of tabs, each tab's state with
// its length before it, and the SHA-256 of all that at the end.
constexpr char magic[] = "KormoLENS tabs 1\n";
// The literal's terminating NUL is not written to the file.
constexpr std::size_t magic_size = sizeof(magic) - 1;
constexpr std::size_t digest_size = 32;
// A file larger than this is no file of ours.
constexpr goffset largest_file = 64 * 1024 * 1024;

// Written little-endian, four bytes: 258 gives 02 01 00 00.
void put_number(std::string& text, std::uint32_t number)
{
    for (int shift = 0; shift < 32; shift += 8)
        text.push_back(static_cast<char>((number >> shift) & 0xff));
}

bool get_number(const std::string& text, std::size_t& at, std::size_t end, std::uint32_t& number)
{
    // `at` never passes `end`, so this subtraction cannot wrap.
    if (end - at < 4)
        return false;
    number = 0;
    for (int shift = 0; shift < 32; shift += 8)
        number |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[at++])) << shift;
    return true;
}

std::string digest(const char* data, std::size_t size)
{
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(data), static_cast<gssize>(size));
    guint8 bytes[digest_size];
    gsize length = digest_size;
    // SHA-256 always gives 32 bytes, which exactly fills the buffer.
    g_checksum_get_digest(checksum, bytes, &length);
    g_checksum_free(checksum);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

}  // namespace

std::string encode(const std::vector<State>& tabs)
{
    std::string text(magic, magic_size);
    put_number(text, static_cast<std::uint32_t>(tabs.size()));
    for (const State& tab : tabs) {
        put_number(text, static_cast<std::uint32_t>(tab.size()));
        text.append(tab.begin(), tab.end());
    }
    // The digest covers the magic, the count and every tab.
    text += digest(text.data(), text.size());
    return text;
}

std::optional<std::vector<State>> decode(const std::string& text)
{
    // The smallest valid file holds the magic, a count of zero and the digest.
    if (text.size() < magic_size + 4 + digest_size || text.compare(0, magic_size, magic) != 0)
        return std::nullopt;
    const std::size_t end = text.size() - digest_size;
    // A file whose digest does not match is refused whole, before any of it is parsed.
    if (text.compare(end, digest_size, digest(text.data(), end)) != 0)
        return std::nullopt;
    std::size_t at = magic_size;
    std::uint32_t count = 0;
    // The size check above guarantees these four bytes, so the result needs no test.
    get_number(text, at, end, count);
    std::vector<State> tabs;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t size = 0;
        // Testing `end - at < size` rather than `at + size > end` cannot overflow, even with a
        // huge size.
        if (!get_number(text, at, end, size) || end - at < size)
            return std::nullopt;
        tabs.emplace_back(text.begin() + static_cast<std::ptrdiff_t>(at),
                          text.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    // Bytes left over between the last tab and the digest also refuse the file.
    if (at != end)
        return std::nullopt;
    return tabs;
}

std::string notice(const Found& found)
{
    if (found.kind != Found::Kind::damaged)
        return {};
    // The damaged file could not be moved aside, so there is no name to give.
    if (found.aside.empty())
        return "Stránky z minula nešlo obnovit: jejich soubor byl poškozený.";
    gchar* name = g_path_get_basename(found.aside.c_str());
    const std::string text = "Stránky z minula nešlo obnovit: jejich soubor byl poškozený, a proto byl odložen jako „" +
                             std::string(name) + "“.";
    g_free(name);
    return text;
}

File::File(std::string path) : path_(std::move(path)) {}

File::~File()
{
    // The thread was never started, so there is nothing to stop.
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // run() stops only once the queue is empty, so every step queued before this still runs.
        ending_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void File::start()
{
    if (!thread_.joinable())
        thread_ = std::thread(&File::run, this);
}

void File::open(std::function<void(const Found&)> found)
{
    // A second open() is ignored, and the first callback stays.
    if (found_)
        return;
    found_ = std::move(found);
    // The dispatcher is made on the calling thread, so found_told runs in that thread's main loop.
    dispatcher_ = std::make_unique<Glib::Dispatcher>();
    dispatcher_->connect(sigc::mem_fun(*this, &File::found_told));
    start();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        steps_.push_back(Step::open);
    }
    wake_.notify_all();
}

void File::keep(std::vector<State> tabs)
{
    // kept_ stays false until found_told finds the file is this copy's. Tabs kept before then are
    // dropped.
    if (!kept_)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        newest_ = std::move(tabs);
        // Only one write waits at a time, and it writes newest_: several keep() calls between two
        // steps give a single write of the last tabs.
        if (std::find(steps_.begin(), steps_.end(), Step::write) == steps_.end())
            steps_.push_back(Step::write);
    }
    wake_.notify_all();
}

void File::close()
{
    closed_ = true;
    kept_ = false;
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        steps_.push_back(Step::remove);
    }
    wake_.notify_all();
}

bool File::flush(std::chrono::milliseconds most)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits for an empty queue with no step running, and gives false if `most` passes first.
    return done_.wait_for(lock, most, [this] { return steps_.empty() && !busy_; });
}

void File::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return ending_ || !steps_.empty(); });
        if (steps_.empty())
            break;
        const Step step = steps_.front();
        steps_.pop_front();
        std::vector<State> tabs;
        // The tabs are moved out under the lock, so keep() can set newest_ again while they are
        // written.
        if (step == Step::write)
            tabs = std::move(newest_);
        busy_ = true;
        // The step runs unlocked, so keep() and flush() never wait on the disk.
        lock.unlock();
        do_step(step, tabs);
        lock.lock();
        busy_ = false;
        done_.notify_all();
    }
    lock.unlock();
    // Closing the lock file releases the flock for another copy.
    if (lock_ != -1)
        ::close(lock_);
}

void File::do_step(Step step, std::vector<State>& tabs)
{
    switch (step) {
    case Step::open: {
        // take() runs unlocked; only its result is handed over under the lock.
        Found found = take();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            result_ = std::move(found);
        }
        dispatcher_->emit();
        break;
    }
    case Step::write:
        // ours_ is set only after the flock is won. Without it, writes and removal leave the file
        // alone.
        if (ours_)
            write(tabs);
        break;
    case Step::remove:
        if (ours_) {
            g_unlink(path_.c_str());
            ::close(lock_);
            lock_ = -1;
            ours_ = false;
        }
        break;
    }
}

// The lock first: a file another copy holds is that copy's live pages.
// The lock file is never removed, so that two copies always lock the same
// one; it is not inherited by the engine's processes.
Found File::take()
{
    // O_NOFOLLOW refuses a symbolic link at the lock's path.
    lock_ = ::open(lock_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_ == -1 || flock(lock_, LOCK_EX | LOCK_NB) != 0) {
        if (lock_ != -1)
            ::close(lock_);
        lock_ = -1;
        return {.kind = Found::Kind::elsewhere};
    }
    ours_ = true;
    GStatBuf st;
    // With no file to read, the result is a default Found, with no tabs and nothing aside.
    if (g_lstat(path_.c_str(), &st) != 0)
        return {};
    std::optional<std::vector<State>> tabs;
    // Anything that is not a regular file, or is too large, is treated as damaged.
    if (S_ISREG(st.st_mode) && st.st_size <= largest_file) {
        gchar* contents = nullptr;
        gsize length = 0;
        if (g_file_get_contents(path_.c_str(), &contents, &length, nullptr)) {
            tabs = decode(std::string(contents, length));
            g_free(contents);
        }
    }
    if (tabs)
        return {.kind = Found::Kind::left, .tabs = std::move(*tabs)};
    // One damaged file is kept aside for a look, in place of any before it.
    const std::string aside = path_ + ".poškozený";
    // If the rename fails, the file is deleted instead, so the next start does not find it again.
    if (g_rename(path_.c_str(), aside.c_str()) == 0)
        return {.kind = Found::Kind::damaged, .aside = aside};
    g_unlink(path_.c_str());
    return {.kind = Found::Kind::damaged};
}

bool File::write(const std::vector<State>& tabs)
{
    const std::string text = encode(tabs);
    // CONSISTENT writes a temporary file and renames it over the old one, so a crash leaves either
    // the old file or the new one whole.
    return g_file_set_contents_full(path_.c_str(), text.data(), static_cast<gssize>(text.size()),
                                    G_FILE_SET_CONTENTS_CONSISTENT, 0600, nullptr);
}

void File::found_told()
{
    std::optional<Found> found;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // result_ is cleared, so a second wake with nothing new does nothing.
        found = std::move(result_);
        result_.reset();
    }
    if (!found)
        return;
    // A run that has ended keeps nothing more, whatever it had found.
    kept_ = !closed_ && found->kind != Found::Kind::elsewhere;
    if (found_)
        found_(*found);
}

}  // namespace pagesback
