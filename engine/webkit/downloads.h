#pragma once
// Every download of the program's views, from start to end: the user picks
// where it goes in a save dialog; it is written to a file of the program's
// own beside that and takes its name only when complete, never replacing a
// file unless the user confirmed just that. A download that the view's gate
// does not let start is stopped before it has a destination; one that runs
// can be cancelled from the tab. One whose engine process dies fails.
#include <webkit2/webkit2.h>

#include <list>
#include <memory>
#include <optional>

#include "engine/webkit/networkwatch.h"

namespace webkit {

class Downloads {
public:
    // The downloads run in the engine's network process, which says nothing
    // of them when it dies: it is watched while one of them runs.
    Downloads(WebKitWebContext* context, NetworkWatch& network);
    // Downloads still running when the program ends leave nothing behind.
    ~Downloads();
    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;

private:
    class Item;

    static void on_started(WebKitWebContext*, WebKitDownload* download, Downloads* self);
    static gboolean hold_back(WebKitDownload*, gchar*, gpointer) { return TRUE; }
    void network_died();

    WebKitWebContext* context_;
    // Shared with what cancels them from the tab's bottom panel.
    std::list<std::shared_ptr<Item>> items_;
    NetworkWatch& network_;
    sigc::connection network_died_;
};

}  // namespace webkit
