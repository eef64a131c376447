#pragma once
// Files and folders for tests: a throwaway directory, whole-file reads and
// writes, a folder listing, fixed junk bytes, and a mount undone at the end.
#include <string>
#include <vector>

// A directory of its own under $TMPDIR (or /tmp, or the base given), removed
// with everything in it, read-only parts included.
class TempDir {
public:
    explicit TempDir(const std::string& base = {});
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& contents);
// File names in the directory, sorted.
std::vector<std::string> list_dir(const std::string& dir);
// Bytes of every value, newlines and NULs included, always the same ones.
std::string binary_junk(std::size_t size = 4096);

// Unmounts the file system mounted on a directory when the test ends.
class Mount {
public:
    explicit Mount(std::string dir) : dir_(std::move(dir)) {}
    ~Mount();
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

private:
    std::string dir_;
};
