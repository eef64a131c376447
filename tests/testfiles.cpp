/*
 * Test helpers for files and folders: a uniquely named directory made by mkdtemp and removed
 * recursively by its destructor, whole-file binary reads and writes, a sorted listing of names,
 * repeatable pseudo-random bytes, and a lazy unmount when a Mount is destroyed.
 */
#include "tests/testfiles.h"

#include <sys/mount.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

TempDir::TempDir(const std::string& base)
{
    std::string root = base;
    if (root.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        root = tmp && *tmp ? tmp : "/tmp";
    }
    // mkdtemp rewrites the six trailing X characters in place, so afterwards pattern holds the
    // created path.
    std::string pattern = root + "/kormo-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary directory under " + root);
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Adding owner permissions first lets remove_all enter subdirectories a test made read-only,
    // and every error goes to ec so the destructor never throws.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string rather than failing.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> list_dir(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so sorting keeps comparisons stable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string binary_junk(std::size_t size)
{
    std::string junk;
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < size; ++i) {
        // Each byte is the top eight bits of the 32-bit state after one step, wrapping modulo
        // 2^32, so the same size always yields the same bytes.
        x = x * 1103515245u + 12345u;
        junk += static_cast<char>(x >> 24);
    }
    return junk;
}

Mount::~Mount()
{
    // MNT_DETACH unmounts even while files on it are open, and the result is ignored.
    umount2(dir_.c_str(), MNT_DETACH);
}
