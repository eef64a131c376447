// What the tab shows when its page fails: the program's own page in place
// of one whose web process died, whose load failed or whose certificate the
// engine refused, and what the end of the network process costs it.
#include "engine/ownpages.h"
#include "engine/webkit/view.h"

namespace webkit {

// The page's web process died: say so in place of the page, keeping its
// address for Refresh. The view itself and the other tab run on.
void WebKitView::on_crashed(WebKitWebView* view, WebKitWebProcessTerminationReason reason, WebKitView* self)
{
    if (view != self->view_)
        return;
    // A page that is gone holds no screen: the window shows its controls.
    self->full_screen_change_.emit(false);
    self->hung_.hide_bar();
    self->dialogs_.answer(false);
    self->page_gone_.emit();
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API && self->hung_.ended_by_program())
        return;
    const gchar* uri = webkit_web_view_get_uri(view);
    const std::string address = uri ? uri : "";
    self->show_instead(address, ownpages::crash_page(address, reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT));
}

// The engine's network process ended. One that ended for memory would be
// filled again by the page that filled it, which the engine cannot name: the
// page on show is stopped, with the Czech page in its place. Otherwise only
// what was loading is lost, and the page says so if it was.
void WebKitView::network_ended(bool for_memory)
{
    if (!view_ || !stands_for_.empty())
        return;
    const gchar* uri = webkit_web_view_get_uri(view_);
    const std::string address = uri ? uri : "";
    if (address.empty() || address == "about:blank")
        return;
    if (for_memory) {
        hung_.hide_bar();
        dialogs_.answer(false);
        page_gone_.emit();
        show_instead(address, ownpages::network_memory_page(address));
    } else if (webkit_web_view_is_loading(view_)) {
        status_text_change_.emit(ownpages::network_ended_notice);
    }
}

// A load that failed: the program's own page in its place, in Czech, keeping
// the address for Refresh. A cancelled load (Stop, another address) and one
// handed on elsewhere are no failures to the user.
gboolean WebKitView::on_load_failed(WebKitWebView* view, WebKitLoadEvent, const gchar* uri, GError* error,
                                    WebKitView* self)
{
    if (view != self->view_)
        return FALSE;
    self->hung_.forget_command();
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD))
        return FALSE;
    const std::string address = uri ? uri : "";
    self->show_instead(address, ownpages::failure_page(address, ownpages::failure_of(error)));
    return TRUE;
}

// The engine refuses the certificate (the context's policy): the user learns
// why and whose it is, with no way past it.
gboolean WebKitView::on_tls_failed(WebKitWebView* view, const gchar* uri, GTlsCertificate* certificate,
                                   GTlsCertificateFlags errors, WebKitView* self)
{
    if (view != self->view_)
        return FALSE;
    self->hung_.forget_command();
    const std::string address = uri ? uri : "";
    std::optional<ownpages::Certificate> fields;
    if (certificate)
        fields = ownpages::certificate_of(certificate);
    self->show_instead(address, ownpages::certificate_page(address, fields, errors));
    return TRUE;
}

// The page is shown under the address it stands in for (for the address
// box, Back and Refresh), but as a document of an origin of its own: with no
// base of its own it would be about:blank, which takes the origin of the
// window's opener, and the opener could then read it and write into it. A
// data: document's origin is one no page shares.
void WebKitView::show_instead(const std::string& uri, const std::string& page)
{
    stands_for_ = uri;
    webkit_web_view_load_alternate_html(view_, page.c_str(), uri.c_str(), "data:text/html,");
    progress_change_.emit(-1, 100);
}

}  // namespace webkit
