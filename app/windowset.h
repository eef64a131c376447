#pragma once
// The program's five windows, each a single instance for the whole run.
#include <string>

#include "engine/webview.h"

class DataFolder;

class TForm1;
class Tsetbox1;
class Tabout;
class Tvarr;
class Tfrst;

extern TForm1* Form1;
extern Tsetbox1* setbox1;
extern Tabout* about;
extern Tvarr* varr;
extern Tfrst* frst;

// Creates the windows in the order Form1, setbox1, about, varr, frst. The
// main window's views come from the factory; its settings live at the path;
// what it keeps for the user (the pages visited, the sites' zoom) is in the
// data folder's files.
void CreateWindowSet(const WebViewFactory& views, const std::string& settings_path, DataFolder& folder);

// Destroys them in the opposite order.
void DestroyWindowSet();
