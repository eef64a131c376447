#pragma once
// Files as the user has them. Only regular files are opened: a FIFO would
// wait for a writer for ever and a device may never end. A rewrite goes
// through symbolic links to the file they point to, replaces the file
// atomically (a temporary file in its folder, then one rename) and keeps its
// owner and permissions; a file with several names, or one whose folder or
// owner rule out a new file but which can be written, is rewritten in place
// and flushed.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace filesave {

// Closes the file it holds.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool ok() const { return fd_ >= 0; }
    int get() const { return fd_; }

private:
    int fd_;
};

// Opens the file when it is a regular file (-1 when it is anything else or
// cannot be opened), and gives its status. The open itself does not wait
// either, should the file have been swapped for a FIFO in between.
int open_regular(const std::string& path, int flags, struct stat& st);

// read() again when a signal interrupts it.
ssize_t read_some(int fd, char* buf, std::size_t size);

// A change to a file: the bytes from begin to end give way to insert.
struct Edit {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string insert;
};

// Rewrites the file at the absolute path with the change made to its bytes
// (none when it does not exist yet; it is then created with 0666 less the
// umask). before_change runs just before the file itself changes. False when
// the file is not a regular file, has no write permission for its owner,
// cannot be read or written, or the folder refuses a new file.
bool rewrite(const std::string& path, const std::function<Edit(std::string_view old)>& change,
             const std::function<void()>& before_change);

}  // namespace filesave
