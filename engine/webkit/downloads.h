#pragma once
// Every download of the program's views, from start to end: the user picks
// where it goes in a save dialog; it is written to a file of the program's
// own beside that and takes its name only when complete, never replacing a
// file unless the user confirmed just that. A download that the view's gate
// does not let start is stopped before it has a destination.
#include <webkit2/webkit2.h>

#include <list>
#include <memory>

namespace webkit {

class Downloads {
public:
    explicit Downloads(WebKitWebContext* context);
    // Downloads still running when the program ends leave nothing behind.
    ~Downloads();
    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;

private:
    class Item;

    static void on_started(WebKitWebContext*, WebKitDownload* download, Downloads* self);
    static gboolean hold_back(WebKitDownload*, gchar*, gpointer) { return TRUE; }

    WebKitWebContext* context_;
    std::list<std::unique_ptr<Item>> items_;
};

}  // namespace webkit
