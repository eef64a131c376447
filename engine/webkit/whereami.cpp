/*
 * Keeps, for each web view the tab attaches, the address of its committed page and whether
 * insecure content has been seen there, and tells the tab the shown view's address, security sign
 * and hovered link. Engine signals and the tab's own load_changed calls update the per-view Page
 * map. report and hover speak only for the view the tab shows. Views must be detached before they
 * go, since their handlers carry this object as user data.
 */
#include "engine/webkit/whereami.h"

#include <optional>

#include "engine/ownpages.h"
#include "engine/webkit/tabview.h"
#include "engine/whereami.h"

namespace webkit {

namespace {

// Yields a certificate only when the engine gives TLS info with a certificate and no error flags;
// any other case gives nullopt to security_of.
std::optional<ownpages::Certificate> valid_certificate(WebKitWebView* view)
{
    GTlsCertificate* certificate = nullptr;
    GTlsCertificateFlags errors = G_TLS_CERTIFICATE_NO_FLAGS;
    if (!webkit_web_view_get_tls_info(view, &certificate, &errors) || !certificate || errors != 0)
        return std::nullopt;
    return ownpages::certificate_of(certificate);
}

}  // namespace

void WhereAmI::attach(WebKitWebView* view)
{
    // Resets any earlier record for the view to an empty address with no insecure content.
    pages_[view] = {};
    g_signal_connect(view, "notify::uri", G_CALLBACK(&WhereAmI::on_uri), this);
    g_signal_connect(view, "insecure-content-detected", G_CALLBACK(&WhereAmI::on_insecure_content), this);
    g_signal_connect(view, "mouse-target-changed", G_CALLBACK(&WhereAmI::on_mouse_target), this);
    g_signal_connect(view, "leave-notify-event", G_CALLBACK(&WhereAmI::on_pointer_left), this);
}

void WhereAmI::detach(WebKitWebView* view)
{
    g_signal_handlers_disconnect_by_data(view, this);
    pages_.erase(view);
}

void WhereAmI::shown(WebKitWebView* view)
{
    hover("");
    report(view);
}

// The address changes without a load when the page moves within itself
// (a fragment, the history API); it is the page's address once it is the
// history's current entry. While a load is on its way the address is the
// one asked for, which is not yet where the tab is.
void WhereAmI::on_uri(WebKitWebView* view, GParamSpec*, WhereAmI* self)
{
    WebKitBackForwardListItem* current =
        webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view));
    const gchar* uri = webkit_web_view_get_uri(view);
    if (!current || !uri || g_strcmp0(webkit_back_forward_list_item_get_uri(current), uri) != 0)
        return;
    auto page = self->pages_.find(view);
    // A repeated notify with the same address returns here, so nothing is reported twice.
    if (page == self->pages_.end() || page->second.address == uri)
        return;
    page->second.address = uri;
    self->report(view);
}

void WhereAmI::load_changed(WebKitWebView* view, WebKitLoadEvent event)
{
    if (event == WEBKIT_LOAD_COMMITTED)
        committed(view);
}

void WhereAmI::committed(WebKitWebView* view)
{
    const gchar* uri = webkit_web_view_get_uri(view);
    // A commit starts a new page, so the previous page's insecure-content mark is cleared.
    pages_[view] = {uri ? uri : "", false};
    // A hidden view only has its record updated; shown() reports it later.
    if (view != tab_.shown())
        return;
    hover("");
    report(view);
}

void WhereAmI::on_insecure_content(WebKitWebView* view, WebKitInsecureContentEvent, WhereAmI* self)
{
    auto page = self->pages_.find(view);
    // Only the first insecure-content event of a page reports; later ones wait for the next commit
    // to clear the flag.
    if (page == self->pages_.end() || page->second.insecure_content)
        return;
    page->second.insecure_content = true;
    self->report(view);
}

void WhereAmI::report(WebKitWebView* view)
{
    auto page = pages_.find(view);
    if (view != tab_.shown() || page == pages_.end())
        return;
    tab_.tell_location(page->second.address);
    tab_.tell_security(
        whereami::security_of(page->second.address, valid_certificate(view), page->second.insecure_content));
}

void WhereAmI::on_mouse_target(WebKitWebView* view, WebKitHitTestResult* hit, guint, WhereAmI* self)
{
    if (view != self->tab_.shown())
        return;
    const gchar* link =
        webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
    self->hover(link ? link : "");
}

gboolean WhereAmI::on_pointer_left(GtkWidget*, GdkEvent*, WhereAmI* self)
{
    self->hover("");
    // FALSE lets other leave-notify handlers run as well.
    return FALSE;
}

void WhereAmI::hover(const std::string& uri)
{
    // Emits only on change: moving across one link, or leaving twice, tells the tab once.
    if (uri == hovered_)
        return;
    hovered_ = uri;
    tab_.tell_link(uri);
}

}  // namespace webkit
