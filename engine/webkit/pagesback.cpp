// The tab's pages and their back and forward lists as the engine keeps
// them, for a start after a run that did not end properly.
#include "engine/webkit/view.h"

namespace webkit {

std::vector<std::uint8_t> WebKitView::SessionState() const
{
    if (!view_)
        return {};
    WebKitWebViewSessionState* state = webkit_web_view_get_session_state(view_);
    GBytes* bytes = webkit_web_view_session_state_serialize(state);
    webkit_web_view_session_state_unref(state);
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
    std::vector<std::uint8_t> kept(data, data + size);
    g_bytes_unref(bytes);
    return kept;
}

// The pages go into the tab's own engine view, and the one that was on show
// loads as Back or Forward would load it.
std::string WebKitView::RestoreSession(const std::vector<std::uint8_t>& kept)
{
    if (kept.empty())
        return {};
    GBytes* bytes = g_bytes_new(kept.data(), kept.size());
    WebKitWebViewSessionState* state = webkit_web_view_session_state_new(bytes);
    g_bytes_unref(bytes);
    if (!state)
        return {};
    leave_page();
    WebKitWebView* web_view = view();
    webkit_web_view_restore_session_state(web_view, state);
    webkit_web_view_session_state_unref(state);
    WebKitBackForwardListItem* current =
        webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(web_view));
    if (!current)
        return {};
    const std::string uri = webkit_back_forward_list_item_get_uri(current);
    // The command may be carried out again, on a new web process.
    std::shared_ptr<WebKitBackForwardListItem> item(WEBKIT_BACK_FORWARD_LIST_ITEM(g_object_ref(current)),
                                                    g_object_unref);
    hung_.command([this, web_view, item, uri] {
        stands_for_.clear();
        profile_->navigating(uri);
        webkit_web_view_go_to_back_forward_list_item(web_view, item.get());
    });
    report_history();
    return uri;
}

}  // namespace webkit
