#include "settingsfile/filesave.h"

#include <glib.h>

#include <fcntl.h>
#include <linux/falloc.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace filesave {

int open_regular(const std::string& path, int flags, struct stat& st)
{
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    const int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != st.st_dev ||
        opened.st_ino != st.st_ino) {
        ::close(fd);
        return -1;
    }
    st = opened;
    return fd;
}

ssize_t read_some(int fd, char* buf, std::size_t size)
{
    for (;;) {
        const ssize_t n = read(fd, buf, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

namespace {

constexpr std::size_t chunk_size = 64 * 1024;

// The whole file, to write it anew with one key changed.
bool read_all(int fd, std::size_t size_hint, std::string& out)
{
    out.clear();
    out.reserve(size_hint);
    std::vector<char> buf(chunk_size);
    for (;;) {
        const ssize_t n = read_some(fd, buf.data(), buf.size());
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(buf.data(), static_cast<std::size_t>(n));
    }
}

bool write_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool pwrite_all(int fd, std::string_view data, off_t offset)
{
    while (!data.empty()) {
        const ssize_t n = pwrite(fd, data.data(), data.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return true;
}

// The file a path stands for, through any symbolic links: a save goes there,
// so that a link stays a link and its target gets the settings. Nothing when
// the links go round in a circle or cannot be read.
std::optional<std::string> link_target(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
        if (ec)
            return std::nullopt;
        path = target.is_absolute() ? target.string() : (std::filesystem::path(path).parent_path() / target).string();
    }
    return std::nullopt;
}

// The temporary file next to the settings file; removed unless it has
// replaced the settings file.
class TempFile {
public:
    TempFile(const std::string& dir, const std::string& base, int mode)
        : path_(dir + "/." + base + ".XXXXXX")
    {
        fd_ = g_mkstemp_full(path_.data(), O_WRONLY | O_CLOEXEC, mode);
        if (fd_ < 0) {
            const int saved = errno;
            path_.clear();
            errno = saved;
        }
    }
    ~TempFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!path_.empty())
            unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

    bool close()
    {
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0;
    }
    // The file has been renamed; nothing is left to remove.
    void release() { path_.clear(); }

private:
    std::string path_;
    int fd_ = -1;
};

// Temporary files of writers that were killed before they could rename or
// remove them. A write takes well under a second, so a temporary file nobody
// has touched for ten minutes is no longer being written.
void remove_stale_temporaries(const std::string& dir, const std::string& base)
{
    const std::string prefix = "." + base + ".";
    const auto limit = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(10);
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix))
            continue;
        std::error_code e;
        if (it->is_regular_file(e) && it->last_write_time(e) < limit && !e)
            std::filesystem::remove(it->path(), e);
    }
}

void sync_directory(const std::string& dir)
{
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // The new file is already in place; a file system that cannot sync a
    // directory leaves it there just the same.
    fsync(fd);
    close(fd);
}

// Gives the new file the owner, group and permissions of the one it
// replaces; false when they cannot all be given.
bool take_over_owner_and_mode(int fd, const struct stat& old)
{
    struct stat now {};
    if (fstat(fd, &now) != 0)
        return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    // After a change of owner, since that may clear the set-id bits.
    fchmod(fd, old.st_mode & 07777);
    return fstat(fd, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
           (now.st_mode & 07777) == (old.st_mode & 07777);
}

enum class Outcome { done, failed, not_here };

// The ordinary save: the new contents go to a temporary file in the file's
// folder and replace the file in one rename, so that at any moment the file
// is whole, old or new. not_here when the folder does not let us add a file,
// or the new file could not have the old one's owner and permissions.
Outcome replace_by_rename(const std::string& dir, const std::string& base, const std::string& target,
                          const struct stat* old, std::string_view raw, const Edit& edit,
                          const std::function<void()>& before_replace)
{
    const auto refused = [] { return errno == EACCES || errno == EPERM ? Outcome::not_here : Outcome::failed; };
    if (access(dir.c_str(), W_OK) != 0)
        return refused();
    remove_stale_temporaries(dir, base);
    // A new file gets 0666 less the umask, as any newly created file would.
    TempFile temp(dir, base, 0666);
    if (!temp.ok())
        return refused();
    if (old && !take_over_owner_and_mode(temp.fd(), *old))
        return Outcome::not_here;
    if (!write_all(temp.fd(), raw.substr(0, edit.begin)) || !write_all(temp.fd(), edit.insert) ||
        !write_all(temp.fd(), raw.substr(edit.end)) || fsync(temp.fd()) != 0 || !temp.close())
        return Outcome::failed;

    if (before_replace)
        before_replace();

    if (rename(temp.path().c_str(), target.c_str()) != 0)
        return Outcome::failed;
    temp.release();
    sync_directory(dir);
    return Outcome::done;
}

// The save where the file itself must stay: it has other names (hard links),
// or its folder or owner rule out a new file. Only the part from the first
// change on is written, then flushed.
bool write_in_place(const std::string& target, const struct stat& old, std::string_view raw, const Edit& edit,
                    const std::function<void()>& before_replace)
{
    struct stat st {};
    const FileDescriptor fd(open_regular(target, O_WRONLY, st));
    if (!fd.ok() || st.st_dev != old.st_dev || st.st_ino != old.st_ino)
        return false;
    const std::string_view rest = raw.substr(edit.end);
    const off_t size = static_cast<off_t>(edit.begin + edit.insert.size() + rest.size());
    // The room for a longer file is taken first, so that a full disk stops
    // the write before it has changed anything.
    if (size > st.st_size && fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP)
        return false;

    if (before_replace)
        before_replace();

    const off_t at = static_cast<off_t>(edit.begin);
    return pwrite_all(fd.get(), edit.insert, at) &&
           pwrite_all(fd.get(), rest, at + static_cast<off_t>(edit.insert.size())) && ftruncate(fd.get(), size) == 0 &&
           fsync(fd.get()) == 0;
}

}  // namespace

bool rewrite(const std::string& path, const std::function<Edit(std::string_view old)>& change,
             const std::function<void()>& before_change)
{
    const std::optional<std::string> target = link_target(path);
    if (!target)
        return false;
    const std::filesystem::path target_path(*target);
    const std::string dir = target_path.parent_path().string();

    std::string raw;
    struct stat st {};
    const bool exists = stat(target->c_str(), &st) == 0;
    if (exists) {
        // A file without its owner's write permission is left alone, even by
        // a user the system would let write it.
        if (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR) || access(target->c_str(), W_OK) != 0)
            return false;
        // Rewriting a file whose contents could not be read would lose them.
        const FileDescriptor fd(open_regular(*target, O_RDONLY, st));
        if (!fd.ok() || !read_all(fd.get(), static_cast<std::size_t>(st.st_size), raw))
            return false;
    } else if (errno != ENOENT) {
        return false;
    }

    const Edit edit = change(raw);
    // All names of a file with several must see the new contents.
    if (!exists || st.st_nlink == 1) {
        switch (replace_by_rename(dir, target_path.filename().string(), *target, exists ? &st : nullptr, raw, edit,
                                  before_change)) {
        case Outcome::done:
            return true;
        case Outcome::failed:
            return false;
        case Outcome::not_here:
            if (!exists)
                return false;
            break;
        }
    }
    return write_in_place(*target, st, raw, edit, before_change);
}

}  // namespace filesave
