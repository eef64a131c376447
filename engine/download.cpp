/*
 * Turns suggested file names into ones a folder can take, finds free or numbered names, and writes
 * a download to a hidden, exclusively created temporary file that publish() moves into place.
 * safe_name's result feeds free_name and publish, and both rely on numbered_name, split_extension
 * and fit to keep names within byte limits. A TemporaryFile removes its file and companions when
 * destroyed unless publish() succeeded. The rest builds the texts that the bottom panel, the list
 * of downloads and the save dialog show.
 */
#include "engine/download.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "engine/pagetext.h"
#include "settingsfile/error.h"

namespace download {

namespace {

constexpr const char* fallback_name = "stažený soubor";
// The file system's limit on one name, in bytes.
constexpr std::size_t name_max = 255;
// A longer "extension" is only a dot inside a long name.
constexpr std::size_t max_extension_bytes = 16;

// "a.tar.gz" -> "a.tar" and ".gz"; a name without an extension keeps all.
std::pair<std::string, std::string> split_extension(const std::string& name)
{
    // Examples: in "a.tar.gz" the dot is at 5 with 3 bytes from it, so ".gz" splits off. ".bashrc"
    // keeps everything, as its dot is at 0. "v1.2 final" keeps everything, as a blank follows the
    // dot. So does a name with more than 16 bytes after the dot.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.size() - dot > max_extension_bytes + 1 ||
        name.find(' ', dot) != std::string::npos)
        return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}

// The longest start of valid UTF-8 text of at most the given bytes that ends
// between characters.
std::string cut_utf8(const std::string& text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    std::size_t end = bytes;
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back to the start of the
    // character it would split. For example, "aé" (61 C3 A9) cut to 2 bytes finds the A9 at index
    // 2, backs to 1, and gives "a".
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

void trim_end(std::string& text)
{
    while (!text.empty() && g_ascii_isspace(text.back()))
        text.pop_back();
}

// The stem cut so that stem and extension fit the bytes.
std::string fit(const std::string& stem, const std::string& extension, std::size_t bytes)
{
    // An extension that would take half the room or more is not kept whole: the joined name is
    // simply cut. Otherwise, with 200 bytes and ".pdf", the stem gets 196 bytes, loses any blanks
    // the cut left at its end, and the extension follows intact.
    if (extension.size() >= bytes / 2)
        return cut_utf8(stem + extension, bytes);
    std::string cut = cut_utf8(stem, bytes - extension.size());
    trim_end(cut);
    return cut + extension;
}

// Characters a name must not hold: control and format characters (a
// right-to-left override would show "exe.txt" for "txt.exe") and line breaks.
bool unwanted(gunichar c)
{
    switch (g_unichar_type(c)) {
    case G_UNICODE_CONTROL:
    case G_UNICODE_FORMAT:
    case G_UNICODE_LINE_SEPARATOR:
    case G_UNICODE_PARAGRAPH_SEPARATOR:
    case G_UNICODE_SURROGATE:
        return true;
    default:
        // Every other type is kept, except the NUL character, which would end the name in C calls.
        return c == 0;
    }
}

std::string in_folder(const std::string& folder, const std::string& name)
{
    gchar* path = g_build_filename(folder.c_str(), name.c_str(), nullptr);
    std::string result = path;
    g_free(path);
    return result;
}

bool exists(const std::string& path)
{
    struct stat st;
    // Any lstat failure other than ENOENT (no permission, say) counts as existing, so a name that
    // cannot be checked is never chosen. lstat does not follow links, so a dangling symbolic link
    // counts too.
    return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// Moves the file to a name that is free, never replacing what is there:
// false with errno EEXIST when the name is taken.
bool move_without_replacing(const std::string& from, const std::string& to)
{
    // RENAME_NOREPLACE makes the check and the move one step, so a file made under that name
    // meanwhile is not overwritten. These three errno values mean the flag is not supported; any
    // other errno, EEXIST included, goes back to the caller.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    // File systems without that kind of rename: a new link fails on a taken
    // name just the same.
    if (link(from.c_str(), to.c_str()) != 0)
        return false;
    // The link succeeded, so the file is already under its new name; removing the old name
    // completes the move.
    unlink(from.c_str());
    return true;
}

std::string display(const std::string& file_name)
{
    // File names are bytes in the file system's encoding; this turns them into UTF-8 text fit to
    // show, whatever bytes they hold.
    gchar* shown = g_filename_display_name(file_name.c_str());
    std::string result = shown;
    g_free(shown);
    return result;
}

std::string quoted(const std::string& name)
{
    return "„" + display(name) + "“";
}

}  // namespace

std::string safe_name(const std::string& suggested)
{
    // Both slash kinds count, so "../x" or "dir\\x.exe" keeps only "x" or "x.exe".
    const std::size_t slash = suggested.find_last_of("/\\");
    const std::string last = slash == std::string::npos ? suggested : suggested.substr(slash + 1);

    std::string clean;
    for (std::size_t i = 0; i < last.size();) {
        const gunichar c = g_utf8_get_char_validated(last.c_str() + i, static_cast<gssize>(last.size() - i));
        // The call returns (gunichar)-1 for an invalid sequence and -2 for one cut short by the
        // end. Each such byte becomes one underscore, and the scan goes on at the next byte.
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            clean += '_';
            ++i;
            continue;
        }
        const std::size_t length = static_cast<std::size_t>(g_utf8_next_char(last.c_str() + i) - (last.c_str() + i));
        if (unwanted(c))
            clean += '_';
        else
            clean.append(last, i, length);
        i += length;
    }

    // A leading dot hides the file (and "." and ".." are no names at all).
    std::size_t start = 0;
    // Leading dots and ASCII blanks are stripped together, so ". .x" becomes "x" and ".." becomes
    // empty.
    while (start < clean.size() && (clean[start] == '.' || g_ascii_isspace(clean[start])))
        ++start;
    clean.erase(0, start);
    trim_end(clean);
    if (clean.empty())
        return fallback_name;

    const auto [stem, extension] = split_extension(clean);
    // max_name_bytes, rather than name_max, leaves room for numbered_name's " (n)" if the name is
    // taken later.
    std::string bounded = fit(stem, extension, max_name_bytes);
    return bounded.empty() ? fallback_name : bounded;
}

std::string numbered_name(const std::string& name, unsigned n)
{
    const auto [stem, extension] = split_extension(name);
    const std::string number = " (" + std::to_string(n) + ")";
    // For example, "a.tar.gz" with n = 3 gives "a.tar (3).gz". The number travels with the
    // extension, so when the stem is cut to 255 bytes the number is never lost.
    return fit(stem, number + extension, name_max);
}

std::string free_name(const std::string& folder, const std::string& name)
{
    if (!exists(in_folder(folder, name)))
        return name;
    // Numbering starts at 2, with the plain name counting as the first. If every number up to 9999
    // is taken, the plain name is returned even though it is taken.
    for (unsigned n = 2; n < 10000; ++n) {
        std::string candidate = numbered_name(name, n);
        if (!exists(in_folder(folder, candidate)))
            return candidate;
    }
    return name;
}

std::string default_folder()
{
    const gchar* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (downloads && g_file_test(downloads, G_FILE_TEST_IS_DIR))
        return downloads;
    return g_get_home_dir();
}

TemporaryFile::TemporaryFile(const std::string& folder, std::vector<std::string> companion_suffixes) : folder_(folder)
{
    // Eight characters drawn from these 36 make the random part; sizeof counts the closing NUL,
    // hence the minus one.
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The leading dot keeps the file hidden in the folder while it is written.
        std::string name = ".kormolens-";
        for (int i = 0; i < 8; ++i)
            name += letters[g_random_int_range(0, sizeof letters - 1)];
        name += ".part";
        const std::string path = in_folder(folder, name);
        // O_EXCL fails with EEXIST when the name exists, so the file this call creates is its own;
        // O_NOFOLLOW refuses a symbolic link at the path. EEXIST retries with a fresh name, while
        // any other error means the folder cannot take a new file.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            throw PlatformError("Do složky " + display(folder) + " nelze zapisovat: " + g_strerror(errno));
        }
        close(fd);
        std::vector<std::string> companions;
        bool free = true;
        for (const std::string& suffix : companion_suffixes) {
            companions.push_back(path + suffix);
            // A companion name already in use would be removed along with this file later. So one
            // taken companion makes this name unusable, and the loop tries another.
            free = free && !exists(companions.back());
        }
        if (!free) {
            unlink(path.c_str());
            continue;
        }
        path_ = path;
        companions_ = std::move(companions);
        return;
    }
    // Reached only after 100 attempts that hit taken names.
    throw PlatformError("Ve složce " + display(folder) + " nelze vytvořit dočasný soubor");
}

TemporaryFile::~TemporaryFile()
{
    if (!published_)
        discard();
}

std::string TemporaryFile::publish(const std::string& name, bool replace)
{
    std::string taken = name;
    if (replace) {
        // std::rename replaces an existing file of that name in one step.
        if (std::rename(path_.c_str(), in_folder(folder_, name).c_str()) != 0)
            throw PlatformError("Soubor " + display(name) + " nelze nahradit: " + g_strerror(errno));
    } else {
        // Tries the name itself, then numbered_name with 2, 3 and so on, in the same order as
        // free_name, and stops at the first move that succeeds.
        for (unsigned n = 1;; ++n) {
            taken = n == 1 ? name : numbered_name(name, n);
            if (move_without_replacing(path_, in_folder(folder_, taken)))
                break;
            // Only a taken name (EEXIST) moves on to the next number. Any other failure, or
            // reaching 10000, raises at once, and the temporary file stays for the destructor to
            // remove.
            if (errno != EEXIST || n >= 10000)
                throw PlatformError("Soubor " + display(name) + " nelze uložit: " + g_strerror(errno));
        }
    }
    // Set before the companions go, so the destructor no longer removes the file now under its
    // final name.
    published_ = true;
    for (const std::string& companion : companions_)
        unlink(companion.c_str());
    return taken;
}

void TemporaryFile::discard()
{
    // Companions are removed even if they were never created; unlinking a missing name just fails.
    unlink(path_.c_str());
    for (const std::string& companion : companions_)
        unlink(companion.c_str());
}

Failure destination_failure(const std::string& message)
{
    // The message carries the system's text for the error in the language
    // of the engine's process, which may be this program's or none.
    locale_t untranslated = newlocale(LC_ALL_MASK, "C", locale_t{});
    bool full = false;
    // Each code's text is searched for both as this process translates it and in the C locale,
    // since the message may come in either form.
    for (int code : {ENOSPC, EDQUOT}) {
        full = full || message.find(g_strerror(code)) != std::string::npos ||
               (untranslated && message.find(strerror_l(code, untranslated)) != std::string::npos);
    }
    // newlocale may fail and return 0. Only a locale that was made is freed; without one, only the
    // translated texts are checked.
    if (untranslated)
        freelocale(untranslated);
    return full ? Failure::disk_full : Failure::cannot_write;
}

std::string size_text(std::uint64_t bytes)
{
    if (bytes < 1000)
        return std::to_string(bytes) + " B";
    static const char* const units[] = {"kB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1000;
    std::size_t unit = 0;
    // The 999.95 bound moves up a unit before "%.1f" could round to 1000,0. For example, 999 960
    // bytes is 999.96 kB, so it shows as "1,0 MB".
    while (value >= 999.95 && unit + 1 < std::size(units)) {
        value /= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string result = text;
    // The dot becomes a comma, the decimal mark of these texts; for example, 1 500 bytes gives
    // "1,5 kB".
    for (char& c : result)
        if (c == '.')
            c = ',';
    return result + " " + units[unit];
}

std::string progress_text(const std::string& name, std::uint64_t received, std::uint64_t total)
{
    std::string text = "Stahuje se " + quoted(name) + ": ";
    if (total == 0)
        return text + size_text(received);
    // Received may exceed a stated total, in which case the percent is held at 100. For example,
    // 250 of 1 000 bytes gives "25 % (250 B z 1,0 kB)".
    const std::uint64_t percent = received >= total ? 100 : received * 100 / total;
    return text + std::to_string(percent) + " % (" + size_text(received) + " z " + size_text(total) + ")";
}

std::string done_text(const std::string& name, const std::string& folder)
{
    return "Soubor " + quoted(name) + " je uložen ve složce " + display(folder) + ".";
}

std::string failure_reason(Failure why)
{
    // In the order of Failure.
    static const char* const reasons[] = {
        "spojení se serverem selhalo",
        "na disku došlo místo",
        "soubor nelze zapsat",
        "server soubor nevydal",
    };
    // The array is indexed by the enum's value, so its texts must stay in Failure's order.
    return reasons[static_cast<int>(why)];
}

std::string end_text(End end, const std::string& reason)
{
    switch (end) {
    case End::running:
        return "Stahuje se";
    case End::done:
        return "Dokončeno";
    case End::cancelled:
        return "Zrušeno";
    case End::failed:
        return reason.empty() ? "Selhalo" : "Selhalo: " + reason;
    case End::interrupted:
        return "Přerušeno";
    }
    // Reached only for a value outside End's named ones.
    return {};
}

std::string failed_text(const std::string& name, Failure why)
{
    return "Soubor " + quoted(name) + " se nepodařilo stáhnout: " + failure_reason(why) + ".";
}

std::string cancelled_text(const std::string& name)
{
    return "Stahování souboru " + quoted(name) + " je zrušeno.";
}

std::string refused_text(const std::string& address)
{
    return "Stránka chtěla bez vašeho pokynu stáhnout " + pagetext::shown_text(address) + "; stahování je odmítnuto.";
}

std::string list_size_text(std::uint64_t received, std::uint64_t total, End end)
{
    // A finished download shows a single size, and shows the total if the end reported 0 bytes. A
    // running one with an unknown total (0) shows only what has arrived.
    if (end == End::done || total == 0)
        return size_text(end == End::done && received == 0 ? total : received);
    return size_text(received) + " z " + size_text(total);
}

std::string missing_file_text(const std::string& name, const std::string& folder)
{
    return "Soubor " + quoted(name) + " už ve složce " + display(folder) + " není, nelze ho proto otevřít.";
}

std::string missing_folder_text(const std::string& folder)
{
    return "Složka " + display(folder) + " už není, nelze ji proto otevřít.";
}

std::string not_opened_text(const std::string& path)
{
    return "Systém nemá aplikaci, která by otevřela " + quoted(path) + ".";
}

std::string overwrite_question(const std::string& name)
{
    return "Soubor " + quoted(name) + " už existuje. Chcete ho nahradit?";
}

std::string overwrite_detail()
{
    return "Stahovaný soubor zaujme jeho místo a dosavadní obsah se ztratí.";
}

}  // namespace download
