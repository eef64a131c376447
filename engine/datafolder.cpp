/*
 * Builds each data file's object from one directory path, keeps a numbered list of callbacks that
 * run once at close, and ends by stopping running downloads, closing the tabs' pages file and
 * flushing every file under one shared deadline.
 */
#include "engine/datafolder.h"

#include <glib.h>

#include <algorithm>
#include <utility>

DataFolder::DataFolder(std::string dir)
    : dir_((g_mkdir_with_parents(dir.c_str(), 0700), std::move(dir))), cookies_(dir_ + "/cookies.sqlite"),
      history_(dir_ + "/history.sqlite"), favourites_(dir_ + "/favourites.sqlite"),
      downloads_(dir_ + "/downloads.sqlite"),
      pages_back_(dir_ + "/tabs.dat"), site_answers_(dir_ + "/permissions.sqlite")
{
    cookies_.load(g_get_real_time() / G_USEC_PER_SEC);
}

int DataFolder::on_closing(std::function<void()> last)
{
    closing_.emplace_back(next_closing_, std::move(last));
    return next_closing_++;
}

void DataFolder::forget(int closing)
{
    std::erase_if(closing_, [closing](const auto& entry) { return entry.first == closing; });
}

void DataFolder::close()
{
    // std::exchange empties closing_ before any callback runs, so a callback that calls forget()
    // or on_closing() cannot disturb this loop, and each one runs at most once.
    for (const auto& entry : std::exchange(closing_, {}))
        entry.second();
    downloads_.interrupt_running();
    pages_back_.close();
    flush(closing_wait);
}

bool DataFolder::flush(std::chrono::milliseconds most)
{
    // The files are written at once, each on its thread.
    const auto by = std::chrono::steady_clock::now() + most;
    auto left = [by] {
        return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          by - std::chrono::steady_clock::now()));
    };
    bool written = cookies_.flush(left());
    // Each flush is called before the &&, so a failed file never skips the later ones; left()
    // gives each one what remains of the shared deadline, and zero once it has passed.
    written = history_.flush(left()) && written;
    written = favourites_.flush(left()) && written;
    written = downloads_.flush(left()) && written;
    written = pages_back_.flush(left()) && written;
    written = site_answers_.flush(left()) && written;
    return written;
}
