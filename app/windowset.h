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
// data folder's files. With dialogs_later, the main window alone: its
// start-up tick makes the dialogs (CreateDialogs) once it has asked for the
// home page, so that the page does not wait for them.
void CreateWindowSet(const WebViewFactory& views, const std::string& settings_path, DataFolder& folder,
                     bool dialogs_later = false);
// Creates setbox1, about, varr and frst, in that order, unless they are there.
void CreateDialogs();

// Destroys them in the opposite order.
void DestroyWindowSet();
