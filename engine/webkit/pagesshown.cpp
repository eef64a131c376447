// What the tab tells of the pages it shows, for the history of pages
// visited, for each site's zoom and for the favourites, and the forgetting of sites' data.
#include "engine/webkit/view.h"

namespace webkit {

// A page the program shows in place of another (a failed load, a crash)
// is not one the user visited.
void WebKitView::report_page_shown()
{
    const gchar* uri = webkit_web_view_get_uri(view_);
    if (uri && stands_for_.empty())
        page_shown_.emit(logins_.history_address(uri));
}

void WebKitView::on_title(WebKitWebView* view, GParamSpec*, WebKitView* self)
{
    const gchar* uri = webkit_web_view_get_uri(view);
    const gchar* title = webkit_web_view_get_title(view);
    if (view == self->view_ && self->stands_for_.empty() && uri && title && *title)
        self->title_change_.emit(self->logins_.history_address(uri), title);
}

std::string WebKitView::Title() const
{
    const gchar* title = view_ && stands_for_.empty() ? webkit_web_view_get_title(view_) : nullptr;
    return title ? title : "";
}

// Every view shares the one profile: its data goes for all of them. The
// engine forgets it in the background; a page loaded meanwhile may still
// find what it kept.
void WebKitView::ClearSiteData()
{
    WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(profile_->context());
    webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, nullptr, nullptr);
}

}  // namespace webkit
