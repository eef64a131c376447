#pragma once
// The answers the user asked to be remembered for a site's questions (its
// location, its notifications), per origin and kind, kept in an SQLite file
// of the user's data folder, used on a thread of its own (DatabaseFile): the
// window never waits for it. The file is read once, when open() is first
// called; until the answers are known, none is, and questions that may be
// answered by them wait (known(), signal_known()). What is kept or
// forgotten before then holds over what the file had.
// A damaged file is moved aside and a fresh one started; when there is no
// usable file, answers are kept for the run only.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sigc++/sigc++.h>

#include "engine/databasefile.h"
#include "engine/webview.h"

class SiteAnswers {
public:
    using Kind = WebView::Question::Kind;
    struct Answer {
        Kind kind;
        std::string origin;
        int answer;
        bool operator==(const Answer&) const = default;
    };

    explicit SiteAnswers(std::string path);
    // Writes what still waits (DatabaseFile::closing_wait at most).
    ~SiteAnswers();
    SiteAnswers(const SiteAnswers&) = delete;
    SiteAnswers& operator=(const SiteAnswers&) = delete;

    // Whether answers of the kind may be kept at all.
    static bool keeps(Kind kind);

    // Opens the file on its thread and reads the answers; once is enough.
    void open();
    bool known() const { return known_; }
    // Called on the window's thread once the answers are known, and after
    // each change of them.
    sigc::signal<void()>& signal_known() { return known_signal_; }
    sigc::signal<void()>& signal_changed() { return changed_; }

    // The answer kept for the origin's questions of the kind; none until known.
    std::optional<int> find(Kind kind, const std::string& origin) const;
    // Every answer kept, by origin and kind.
    std::vector<Answer> all() const;
    void keep(Kind kind, const std::string& origin, int answer);
    void forget(Kind kind, const std::string& origin);
    void forget_all();

    // What was found when the file was looked at (known once the answers are).
    sqlitefile::Checked checked() const { return file_.checked(); }
    // The line the user is told when the file could not be used as it was;
    // empty when it could.
    static std::string notice(const sqlitefile::Checked& checked);

    bool flush(std::chrono::milliseconds most);

private:
    using Key = std::pair<std::string, Kind>;
    void read(std::map<Key, int> kept);

    bool opened_ = false;
    bool known_ = false;
    std::map<Key, int> answers_;
    // Changes made before the file was read: an answer, or none for forgotten.
    std::map<Key, std::optional<int>> early_;
    bool forgot_all_early_ = false;
    sigc::signal<void()> known_signal_, changed_;
    DatabaseFile file_;
};
