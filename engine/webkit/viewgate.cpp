/*
 * Ties a download gate to one engine view, findable from that view alone through its object data.
 * Navigation and response decisions are recorded in decisions_, and responses that
 * download::saves_response picks are turned into downloads. A load counts as ended at commit or on
 * failure. take() then rules whether a download may open a save dialog: a user's always may, one
 * earned by a click only while that press's save-dialog grant is unspent, and a page's own never.
 * Context menu items activate one "download" action carrying their address.
 */
#include "engine/webkit/viewgate.h"

#include <optional>

#include "engine/download.h"

namespace webkit {

namespace {

constexpr const char* key = "kormolens-download-gate";

}  // namespace

ViewGate::ViewGate(WebKitWebView* view, UserInput& input, Status status, Progress progress, Status refused,
                   Started started)
    : view_(view), input_(input), status_(std::move(status)), progress_(std::move(progress)),
      refused_(std::move(refused)), started_(std::move(started))
{
    // of() finds the gate through this; the destructor clears it, so a view whose gate is gone
    // gives null.
    g_object_set_data(G_OBJECT(view_), key, this);
    // A failed load never commits, so failure must end the load for decisions_ as well.
    g_signal_connect(view_, "load-failed", G_CALLBACK(&ViewGate::on_load_failed), this);
    // One action serves every menu item, each item binding its own address as the string
    // parameter.
    menu_action_ = g_simple_action_new("download", G_VARIANT_TYPE_STRING);
    g_signal_connect(menu_action_, "activate", G_CALLBACK(&ViewGate::on_menu_download), this);
}

ViewGate::~ViewGate()
{
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(menu_action_, this);
    g_object_unref(menu_action_);
    g_object_set_data(G_OBJECT(view_), key, nullptr);
}

ViewGate* ViewGate::of(WebKitWebView* view)
{
    // A null view gives a null gate rather than a GLib call on null.
    return view ? static_cast<ViewGate*>(g_object_get_data(G_OBJECT(view), key)) : nullptr;
}

bool ViewGate::take(const std::string& uri)
{
    switch (decisions_.take(uri)) {
    case download::Asker::user:
        return true;
    case download::Asker::click:
        // Spending the grant means one press yields one save dialog; a second take after the same
        // press gets false.
        return input_.spend(UserInput::Grant::save_dialog);
    case download::Asker::page:
        break;
    }
    return false;
}

void ViewGate::refused(const std::string& uri)
{
    refused_(download::refused_text(uri));
}

WebKitContextMenuItem* ViewGate::menu_item(const char* label, const gchar* uri)
{
    return webkit_context_menu_item_new_from_gaction(G_ACTION(menu_action_), label, g_variant_new_string(uri));
}

bool ViewGate::decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
        const gchar* uri = webkit_uri_response_get_uri(response);
        decisions_.response(uri ? uri : "",
                                  webkit_response_policy_decision_is_main_frame_main_resource(response_decision));
        // When saves_response says no, false leaves the response to the later steps and the
        // engine.
        if (!download::saves_response(webkit_response_policy_decision_is_mime_type_supported(response_decision),
                                      webkit_uri_response_get_status_code(response)))
            return false;
        // What the view cannot show is the user's to save, not dropped.
        webkit_policy_decision_download(decision);
        return true;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The engine writes the address it loads in its own form (a host gets
    // its "/"): that is the view's address while it loads.
    const gchar* loading = webkit_web_view_get_uri(view_);
    // A null address from the engine is recorded as an empty string.
    decisions_.navigation(uri ? uri : "", webkit_navigation_action_is_user_gesture(action),
                                webkit_navigation_action_is_redirect(action),
                                loading ? std::optional<std::string>(loading) : std::nullopt);
    return false;  // the engine's own decision stands
}

void ViewGate::load_changed(WebKitLoadEvent event)
{
    // Commit alone ends a load here; finishing is not awaited.
    if (event == WEBKIT_LOAD_COMMITTED)
        decisions_.load_ended();
}

gboolean ViewGate::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, ViewGate* self)
{
    self->decisions_.load_ended();
    // FALSE lets the view's other load-failed handlers still run.
    return FALSE;
}

void ViewGate::on_menu_download(GSimpleAction*, GVariant* uri, ViewGate* self)
{
    const gchar* address = g_variant_get_string(uri, nullptr);
    // Recorded before the download starts, so decisions_ knows the menu asked for it.
    self->decisions_.menu_download(address);
    // The gate keeps no reference to the download the engine returns.
    g_object_unref(webkit_web_view_download_uri(self->view_, address));
}

}  // namespace webkit
