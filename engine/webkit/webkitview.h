#pragma once
// The web view on WebKitGTK. This is the only part of the program that
// includes WebKit's headers.
#include "engine/webview.h"

class DataFolder;

// Makes the factory for the program's web views. All views share one engine
// context: the web-process sandbox on, pages with TLS errors refused, cache
// in the user's XDG cache directory, data and cookies in the data folder.
WebViewFactory webkit_view_factory(DataFolder& folder);
