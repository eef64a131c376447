/*
 * Tracks, for one view, which addresses were asked for and by whom, so each download can be traced
 * to its asker. navigation() and menu_download() record requests, response() clears the user's
 * mark from addresses a frame answered, and take() uses up the latest matching request. A user
 * load stays pending from expect_user_load() until load_ended().
 */
#include "engine/downloadgate.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace download {

bool saves_response(bool shown_by_view, unsigned status_code)
{
    if (shown_by_view)
        return false;
    // Status 0 means there is no HTTP status. 204 is a success with no content, so there is
    // nothing to save.
    return status_code == 0 || (status_code >= 200 && status_code < 300 && status_code != 204);
}

void Gate::expect_user_load(const std::string& uri)
{
    leave();
    user_load_ = uri;
    framed_.clear();
}

void Gate::navigation(const std::string& uri, bool user_gesture, bool redirect,
                      const std::optional<std::string>& loading)
{
    const bool framed = std::find(framed_.begin(), framed_.end(), uri) != framed_.end();
    // A navigation counts as the user's only while a user load is pending and no frame has
    // answered that address. It then counts for a redirect, for the load's own address, or for the
    // view's current loading address.
    const bool own_load =
        !user_load_.empty() && !framed && (redirect || uri == user_load_ || (loading && uri == *loading));
    remember({uri, user_gesture, own_load});
}

void Gate::response(const std::string& uri, bool main_frame)
{
    if (main_frame)
        return;
    // Every earlier request for the address loses its user mark.
    for (Request& request : asked_)
        if (request.uri == uri)
            request.users = false;
    if (!user_load_.empty() && std::find(framed_.begin(), framed_.end(), uri) == framed_.end())
        framed_.push_back(uri);
}

Asker Gate::take(const std::string& uri)
{
    const auto it = latest(uri);
    if (it == asked_.rend())
        return Asker::page;
    const Asker asker = it->users ? Asker::user : it->clicked ? Asker::click : Asker::page;
    // std::next(it).base() is the forward iterator to the element it points at, so exactly that
    // request is used up.
    asked_.erase(std::next(it).base());
    return asker;
}

void Gate::remember(Request request)
{
    asked_.push_back(std::move(request));
    // Only the latest 64 requests are kept; the oldest is dropped first.
    if (asked_.size() > remembered)
        asked_.pop_front();
}

std::deque<Gate::Request>::reverse_iterator Gate::latest(const std::string& uri)
{
    return std::find_if(asked_.rbegin(), asked_.rend(), [&uri](const Request& r) { return r.uri == uri; });
}

}  // namespace download
