// What a page asks the user for (its location, to show notifications): a
// question on the tab's bar, answered once per kind and origin for the run.
#include "web/web.h"

namespace {
std::string question(const WebView::PermissionRequest& request)
{
    switch (request.kind) {
    case WebView::PermissionRequest::Kind::Location:
        return "Stránka " + request.origin + " chce znát vaši polohu.";
    case WebView::PermissionRequest::Kind::Notifications:
        return "Stránka " + request.origin + " chce zobrazovat oznámení.";
    }
    return {};
}
}  // namespace

void TForm1::build_permission_bars()
{
    for (auto [sheet, bar, pending] : {std::tuple{&TabSheet1, &PermissionBar1, &pending_permissions1_},
                                       std::tuple{&TabSheet2, &PermissionBar2, &pending_permissions2_}}) {
        sheet->pack_start(*bar, Gtk::PACK_SHRINK);
        sheet->reorder_child(*bar, 0);
        bar->signal_answer().connect([this, pending](bool allowed) { answer_permission(*pending, allowed); });
    }
    WebBrowser1->signal_permission_request().connect(sigc::mem_fun(*this, &TForm1::WebBrowser1PermissionRequest));
    WebBrowser2->signal_permission_request().connect(sigc::mem_fun(*this, &TForm1::WebBrowser2PermissionRequest));
}

void TForm1::WebBrowser1PermissionRequest(const WebView::PermissionRequest& request)
{
    ask_permission(PermissionBar1, pending_permissions1_, request);
}

void TForm1::WebBrowser2PermissionRequest(const WebView::PermissionRequest& request)
{
    ask_permission(PermissionBar2, pending_permissions2_, request);
}

void TForm1::ask_permission(PermissionBar& bar, std::deque<WebView::PermissionRequest>& pending,
                            const WebView::PermissionRequest& request)
{
    auto known = permission_answers_.find({request.kind, request.origin});
    if (known != permission_answers_.end()) {
        request.answer(known->second);
        return;
    }
    pending.push_back(request);
    if (pending.size() == 1)
        bar.Ask(question(request));
}

void TForm1::answer_permission(std::deque<WebView::PermissionRequest>& pending, bool allowed)
{
    if (pending.empty())
        return;
    WebView::PermissionRequest request = std::move(pending.front());
    pending.pop_front();
    permission_answers_[{request.kind, request.origin}] = allowed;
    request.answer(allowed);
    // Questions of the same kind and origin waiting behind it, in either
    // tab, have their answer now.
    answer_known_permissions(PermissionBar1, pending_permissions1_);
    answer_known_permissions(PermissionBar2, pending_permissions2_);
}

void TForm1::answer_known_permissions(PermissionBar& bar, std::deque<WebView::PermissionRequest>& pending)
{
    std::deque<WebView::PermissionRequest> left;
    for (auto& waiting : pending) {
        auto known = permission_answers_.find({waiting.kind, waiting.origin});
        if (known != permission_answers_.end())
            waiting.answer(known->second);
        else
            left.push_back(std::move(waiting));
    }
    pending = std::move(left);
    if (pending.empty())
        bar.hide();
    else
        bar.Ask(question(pending.front()));
}
