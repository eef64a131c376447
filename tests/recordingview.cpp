/*
 * Stands in for the web view by logging each call as a line in calls, and refuses back or forward
 * with a PlatformError when the matching flag is false. RestoreSession reads back the location
 * bytes that SessionState writes. The Raise helpers for permissions and password offers ask a
 * question whose answer is appended to answers.
 */
#include "tests/recordingview.h"

#include "engine/questions.h"
#include "settingsfile/error.h"

void RecordingView::Navigate(const std::string& address)
{
    calls.push_back("Navigate " + address);
    location = address;
}

void RecordingView::GoBack()
{
    calls.push_back("GoBack");
    // The refusal comes after the call is logged, so a refused GoBack still shows in calls.
    if (!can_go_back)
        throw PlatformError("Není žádná předchozí stránka");
}

void RecordingView::GoForward()
{
    calls.push_back("GoForward");
    if (!can_go_forward)
        throw PlatformError("Není žádná další stránka");
}

void RecordingView::Refresh()
{
    calls.push_back("Refresh");
}

void RecordingView::Stop()
{
    calls.push_back("Stop");
}

std::string RecordingView::RestoreSession(const std::vector<std::uint8_t>& state)
{
    // Each byte becomes a character, the reverse of SessionState, so the location "a.cz" comes
    // back as "a.cz".
    const std::string pages(state.begin(), state.end());
    calls.push_back("RestoreSession " + pages);
    // An empty or unreadable state gives an empty result and leaves location as it was.
    if (pages.empty() || pages == unreadable)
        return {};
    location = pages;
    return pages;
}

void RecordingView::Print(Gtk::Window&)
{
    calls.push_back("Print");
}

void RecordingView::SetZoomLevel(double level)
{
    calls.push_back("SetZoomLevel");
    zoom = level;
}

void RecordingView::Find(const std::string& text)
{
    calls.push_back("Find " + text);
}

void RecordingView::FindNext()
{
    calls.push_back("FindNext");
}

void RecordingView::FindPrevious()
{
    calls.push_back("FindPrevious");
}

void RecordingView::FindFinish()
{
    calls.push_back("FindFinish");
}

void RecordingView::RaisePermissionRequest(Question::Kind kind, const std::string& origin)
{
    // The origin is captured by value, so an answer given later still names it.
    ask(questions::permission(kind, origin, [this, origin](bool allow) {
        answers.push_back((allow ? "allow " : "refuse ") + origin);
    }));
}

void RecordingView::RaisePasswordOffer(const std::string& host)
{
    ask(questions::password_offer(host, [this, host](bool save) { answers.push_back((save ? "save " : "never ") + host); }));
}
