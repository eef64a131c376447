#pragma once
// The web view on WebKitGTK. This is the only part of the program that
// includes WebKit's headers.
#include "engine/webview.h"

// Makes the factory for the program's web views. All views share one engine
// context: the web-process sandbox on, pages with TLS errors refused, cache
// and data in the user's XDG directories.
WebViewFactory webkit_view_factory();
