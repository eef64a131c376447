#pragma once
// Downloads without the engine: the names files are saved under, the
// temporary file a download is written to until it is complete, and the
// lines the tab's bottom panel shows about it.
#include <cstdint>
#include <string>
#include <vector>

namespace download {

// Longest name offered for a download, in bytes: room is left for a
// " (12)" added on a collision below the file system's limit of 255.
constexpr std::size_t max_name_bytes = 200;

// A name a suggested file name can be saved under in a folder: only its last
// path part, valid UTF-8, no control or format characters, no leading dots
// or blanks, at most max_name_bytes bytes (cut between characters, keeping
// the extension); "stažený soubor" when nothing is left.
std::string safe_name(const std::string& suggested);

// The name with " (n)" before its extension, kept within 255 bytes.
std::string numbered_name(const std::string& name, unsigned n);

// The first of name, numbered_name(name, 2), (name, 3), ... that names
// nothing in the folder.
std::string free_name(const std::string& folder, const std::string& name);

// Where downloads go: the user's download folder when it exists, else HOME.
std::string default_folder();

// The file a download is written to until it is complete: a fresh name in
// the target's folder, created exclusively, so nothing else can be under it.
// Companion names (the engine's own intermediate file beside it) must be
// free too; they are removed with it.
class TemporaryFile {
public:
    // Raises PlatformError when the folder cannot take a new file.
    TemporaryFile(const std::string& folder, std::vector<std::string> companion_suffixes = {});
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    // Discards the file unless it was published.
    ~TemporaryFile();

    const std::string& path() const { return path_; }
    const std::string& folder() const { return folder_; }

    // Gives the complete file its name in the folder and returns the name
    // taken. With replace, the file of that name is replaced (the user said
    // so); without, nothing is: when the name has been taken meanwhile, the
    // next free numbered name is used. Raises PlatformError when it cannot.
    std::string publish(const std::string& name, bool replace);

    // Removes the temporary file and its companions, whatever is left of them.
    void discard();

private:
    std::string folder_;
    std::string path_;
    std::vector<std::string> companions_;
    bool published_ = false;
};

// Why a download ended without a file.
enum class Failure { network, disk_full, cannot_write, server };

// Why writing the file failed, from the system's message: a full disk (or
// quota) is told apart from the rest.
Failure destination_failure(const std::string& message);
// Why it ended so, as the bottom panel says it ("spojení se serverem selhalo").
std::string failure_reason(Failure why);

// How a download ended, as the list of downloads keeps it: still running, or
// the program ended while it ran (interrupted).
enum class End { running, done, cancelled, failed, interrupted };
// The list's text for it: "Dokončeno", "Zrušeno", "Selhalo: <reason>", ...
std::string end_text(End end, const std::string& reason = {});

// The bottom panel's lines.
std::string size_text(std::uint64_t bytes);
std::string progress_text(const std::string& name, std::uint64_t received, std::uint64_t total);
std::string done_text(const std::string& name, const std::string& folder);
std::string failed_text(const std::string& name, Failure why);
std::string cancelled_text(const std::string& name);
std::string refused_text(const std::string& address);
// The list of downloads' texts: a download's size (what is written of how
// much while it runs), and why the file or its folder could not be opened.
std::string list_size_text(std::uint64_t received, std::uint64_t total, End end);
std::string missing_file_text(const std::string& name, const std::string& folder);
std::string missing_folder_text(const std::string& folder);
std::string not_opened_text(const std::string& path);
// The save dialog's question when the chosen name is taken.
std::string overwrite_question(const std::string& name);
std::string overwrite_detail();

}  // namespace download
