/*
 * Adds a script that runs at document start in every frame, in the program's own world, and
 * registers a message handler in that same world so the script can post to the program.
 */
#include "engine/webkit/pagescript.h"

namespace webkit {

void add_page_script(WebKitUserContentManager* manager, const char* source, const char* handler)
{
    WebKitUserScript* script =
        webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, program_world, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    // The content manager holds its own reference to the script, so this one can be dropped.
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_in_world(manager, handler, program_world);
}

}  // namespace webkit
