#include "engine/downloadgate.h"

#include <iterator>

namespace download {

bool saves_response(bool shown_by_view, unsigned status_code)
{
    if (shown_by_view)
        return false;
    return status_code == 0 || (status_code >= 200 && status_code < 300 && status_code != 204);
}

void Gate::navigation(const std::string& uri, bool user_gesture, bool redirect,
                      const std::optional<std::string>& loading)
{
    const bool own_load = !user_load_.empty() && (redirect || uri == user_load_ || (loading && uri == *loading));
    remember(uri, user_gesture || own_load);
}

bool Gate::take(const std::string& uri)
{
    for (auto it = asked_.rbegin(); it != asked_.rend(); ++it)
        if (it->first == uri) {
            const bool user = it->second;
            asked_.erase(std::next(it).base());
            return user;
        }
    return false;
}

void Gate::remember(const std::string& uri, bool user)
{
    asked_.emplace_back(uri, user);
    if (asked_.size() > remembered)
        asked_.pop_front();
}

}  // namespace download
