// What a page asks the user for (its location, to show notifications): a
// question on the tab's bar, answered once per kind and origin for the run,
// and refused unanswered when the page goes.
#include "engine/pagetext.h"
#include "web/web.h"

namespace {
std::string question(const WebView::PermissionRequest& request)
{
    const std::string origin = pagetext::shown_text(request.origin);
    switch (request.kind) {
    case WebView::PermissionRequest::Kind::Location:
        return "Stránka " + origin + " chce znát vaši polohu.";
    case WebView::PermissionRequest::Kind::Notifications:
        return "Stránka " + origin + " chce zobrazovat oznámení.";
    }
    return {};
}
}  // namespace

void TForm1::WebBrowser1PermissionRequest(const WebView::PermissionRequest& request)
{
    ask_permission(tab1_, request);
}

void TForm1::WebBrowser2PermissionRequest(const WebView::PermissionRequest& request)
{
    ask_permission(tab2_, request);
}

void TForm1::ask_permission(Tab& tab, const WebView::PermissionRequest& request)
{
    auto known = permission_answers_.find({request.kind, request.origin});
    if (known != permission_answers_.end()) {
        request.answer(known->second);
        return;
    }
    tab.pending_permissions.push_back(request);
    if (tab.pending_permissions.size() == 1)
        tab.permission_bar.Ask(question(request));
}

void TForm1::answer_permission(Tab& tab, bool allowed)
{
    if (tab.pending_permissions.empty())
        return;
    WebView::PermissionRequest request = std::move(tab.pending_permissions.front());
    tab.pending_permissions.pop_front();
    permission_answers_[{request.kind, request.origin}] = allowed;
    request.answer(allowed);
    // Questions of the same kind and origin waiting behind it, in either
    // tab, have their answer now.
    for (Tab* waiting : tabs_)
        answer_known_permissions(*waiting);
}

void TForm1::answer_known_permissions(Tab& tab)
{
    std::deque<WebView::PermissionRequest> left;
    for (auto& waiting : tab.pending_permissions) {
        auto known = permission_answers_.find({waiting.kind, waiting.origin});
        if (known != permission_answers_.end())
            waiting.answer(known->second);
        else
            left.push_back(std::move(waiting));
    }
    tab.pending_permissions = std::move(left);
    if (tab.pending_permissions.empty())
        tab.permission_bar.hide();
    else
        tab.permission_bar.Ask(question(tab.pending_permissions.front()));
}

// The page that asked is gone: what it asked is refused, and the next page
// is not asked it nor given the answer.
void TForm1::drop_permissions(Tab& tab)
{
    for (auto& waiting : tab.pending_permissions)
        waiting.answer(false);
    tab.pending_permissions.clear();
    tab.permission_bar.hide();
}
