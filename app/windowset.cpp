/*
 * Holds the five window pointers and makes and frees them: Form1 first, then the four dialogs
 * either at once or later through CreateDialogs.
 */
#include "app/windowset.h"

#include "aboutbox/about.h"
#include "frstx/frst.h"
#include "setbox/setbox.h"
#include "varrx/varr.h"
#include "web/web.h"

TForm1* Form1 = nullptr;
Tsetbox1* setbox1 = nullptr;
Tabout* about = nullptr;
Tvarr* varr = nullptr;
Tfrst* frst = nullptr;

void CreateWindowSet(const WebViewFactory& views, const std::string& settings_path, DataFolder& folder,
                     bool dialogs_later)
{
    Form1 = new TForm1(views, settings_path, folder);
    if (!dialogs_later)
        CreateDialogs();
}

void CreateDialogs()
{
    // setbox1 stands for all four dialogs, which are made together, so a second call makes none.
    if (setbox1)
        return;
    setbox1 = new Tsetbox1();
    about = new Tabout();
    varr = new Tvarr();
    frst = new Tfrst();
}

void DestroyWindowSet()
{
    delete frst;
    // Each pointer is reset to null, so a later CreateDialogs makes the dialogs anew.
    frst = nullptr;
    delete varr;
    varr = nullptr;
    delete about;
    about = nullptr;
    delete setbox1;
    setbox1 = nullptr;
    delete Form1;
    Form1 = nullptr;
}
