#pragma once
// The user's data folder and the files the program keeps in it: one owner,
// made once at start and handed to whoever needs a file (the engine its
// cookies, the window the history, the sites' zoom and the favourites).
// Each file is used on a thread of its own and written to the last moment:
// close() is called when the window has gone, before the program ends, and
// waits a moment for what is still to be written.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "engine/cookiestore.h"
#include "engine/favourites.h"
#include "engine/downloadlist.h"
#include "engine/history.h"
#include "engine/pagesback.h"
#include "engine/siteanswers.h"

class DataFolder {
public:
    // How long close() waits for the files' last writes, all together.
    static constexpr std::chrono::milliseconds closing_wait{1500};

    // The folder is made when it is missing; the cookies start being read at
    // once, on their file's thread, as the first page will want them.
    explicit DataFolder(std::string dir);
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    const std::string& dir() const { return dir_; }
    cookiestore::Store& cookies() { return cookies_; }
    History& history() { return history_; }
    Favourites& favourites() { return favourites_; }
    DownloadList& downloads() { return downloads_; }
    // The tabs' pages, for a start after a run that did not end properly.
    pagesback::File& pages_back() { return pages_back_; }
    SiteAnswers& site_answers() { return site_answers_; }

    // Called by close() first, before the files' last writes: a user of a
    // file hands it what it has not handed yet. Returns its number, for
    // forget().
    int on_closing(std::function<void()> last);
    void forget(int closing);
    // The normal end: runs what is to be done before closing, forgets the
    // tabs' pages and waits for the files' last writes (closing_wait at most).
    void close();
    // Waits until what was asked to be written to the files is written,
    // `most` at most for all of them; true when it is.
    bool flush(std::chrono::milliseconds most);

private:
    std::string dir_;
    std::vector<std::pair<int, std::function<void()>>> closing_;
    int next_closing_ = 0;
    // The files, one line each.
    cookiestore::Store cookies_;
    History history_;
    Favourites favourites_;
    DownloadList downloads_;
    pagesback::File pages_back_;
    SiteAnswers site_answers_;
};
