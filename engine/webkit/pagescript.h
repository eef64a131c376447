#pragma once
// A script of the program's own in every frame of a content manager's pages,
// from their start, in a world the pages' scripts cannot reach (they can
// neither post in its name nor take its listener away), speaking to the
// program through the named message handler.
#include <webkit2/webkit2.h>

namespace webkit {

constexpr const char* program_world = "kormolens";

void add_page_script(WebKitUserContentManager* manager, const char* source, const char* handler);

}  // namespace webkit
