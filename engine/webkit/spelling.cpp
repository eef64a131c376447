/*
 * Watches each view's pages for the user's first use of a text field and then starts spell
 * checking in the shared profile. One script is made once and added, with a message handler in its
 * own world, to the content manager of each attached view. The first message from any watched page
 * calls start_spelling; views attached after that are not watched at all. Each manager is
 * referenced while in the set and released by detach or the destructor.
 */
#include "engine/webkit/spelling.h"

#include <string>

#include "engine/webkit/profile.h"

namespace webkit {

namespace {

// The handler name must match the one the watch script posts to.
const char* const world = "kormolens-spelling";
const char* const handler = "kormolensSpelling";

// A page's own focus() into a field as it loads is not the user's use of it:
// the keyboard moving into a field counts only after a press in the page.
const char* const watch_script = R"(
(function () {
  'use strict';
  var pressed = false, told = false;
  function text(target) {
    return target instanceof HTMLTextAreaElement || (target instanceof HTMLElement && target.isContentEditable) ||
        (target instanceof HTMLInputElement && ['text', 'search', 'email', 'url', 'tel'].indexOf(target.type) >= 0);
  }
  function use(target) {
    if (told || !text(target)) return;
    told = true;
    window.webkit.messageHandlers.kormolensSpelling.postMessage(true);
  }
  function press(event) {
    if (!event.isTrusted) return;
    pressed = true;
    use(event.target);
  }
  addEventListener('mousedown', press, true);
  addEventListener('keydown', press, true);
  addEventListener('focusin', function (event) { if (pressed) use(event.target); }, true);
})();
)";

}  // namespace

// Injected into every frame at document start, in the world named above.
Spelling::Spelling(const std::shared_ptr<Profile>& profile)
    : profile_(profile),
      script_(webkit_user_script_new_for_world(watch_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr))
{
}

Spelling::~Spelling()
{
    for (WebKitUserContentManager* manager : managers_) {
        g_signal_handlers_disconnect_by_data(manager, this);
        g_object_unref(manager);
    }
    webkit_user_script_unref(script_);
}

void Spelling::attach(WebKitWebView* view)
{
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    // Skipped once spelling has started, and for a manager already watched, so views sharing one
    // manager add the script once.
    if (profile_->spelling_started() || !managers_.insert(manager).second)
        return;
    g_object_ref(manager);
    webkit_user_content_manager_add_script(manager, script_);
    g_signal_connect(manager, (std::string("script-message-received::") + handler).c_str(),
                     G_CALLBACK(&Spelling::on_used), this);
    webkit_user_content_manager_register_script_message_handler_in_world(manager, handler, world);
}

void Spelling::detach(WebKitWebView* view)
{
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    // A view never watched, or attached after spelling had started, has nothing to remove.
    if (!managers_.erase(manager))
        return;
    g_signal_handlers_disconnect_by_data(manager, this);
    webkit_user_content_manager_unregister_script_message_handler_in_world(manager, handler, world);
    webkit_user_content_manager_remove_script(manager, script_);
    g_object_unref(manager);
}

void Spelling::on_used(WebKitUserContentManager*, WebKitJavascriptResult*, Spelling* self)
{
    // start_spelling does nothing after its first call, so later messages from watched pages cost
    // nothing.
    self->profile_->start_spelling();
}

}  // namespace webkit
