#include "engine/webkit/contextmenu.h"

#include <algorithm>

#include "engine/webkit/viewgate.h"

namespace webkit {

namespace {

// The engine's items, each labelled in Czech; items the program has no
// Czech label for (the editing of rich text, input methods, the inspector)
// are left out.
struct Label {
    WebKitContextMenuAction action;
    const char* text;
};
const Label labels[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, "Zpět"},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, "Vpřed"},
    {WEBKIT_CONTEXT_MENU_ACTION_STOP, "Zastavit"},
    {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, "Obnovit"},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, "Otevřít odkaz"},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, "Otevřít odkaz na druhé kartě"},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, "Uložit odkazovaný soubor"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, "Kopírovat adresu odkazu"},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, "Otevřít obrázek na druhé kartě"},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, "Uložit obrázek"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, "Kopírovat obrázek"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD, "Kopírovat adresu obrázku"},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW, "Otevřít video na druhé kartě"},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, "Otevřít zvuk na druhé kartě"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD, "Kopírovat adresu videa"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD, "Kopírovat adresu zvuku"},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, "Uložit video"},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, "Uložit zvuk"},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY, "Přehrát"},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE, "Pozastavit"},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE, "Ztlumit"},
    {WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS, "Ovládací prvky"},
    {WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP, "Přehrávat dokola"},
    {WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN, "Celá obrazovka"},
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, "Vyjmout"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, "Kopírovat"},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, "Vložit"},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, "Vložit jako prostý text"},
    {WEBKIT_CONTEXT_MENU_ACTION_DELETE, "Smazat"},
    {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, "Vybrat vše"},
    {WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, "Vložit emoji"},
    {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, "Ignorovat pravopis"},
    {WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, "Přidat do slovníku"},
};

// The engine's download items start their downloads where the view's gate
// cannot see them: they are replaced by items of the program's own, which
// the gate takes for the user's.
struct MenuDownload {
    WebKitContextMenuAction action;
    const char* label;
    const gchar* (*uri)(WebKitHitTestResult*);
};
const MenuDownload menu_downloads[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, "Stáhnout odkaz…", webkit_hit_test_result_get_link_uri},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, "Stáhnout obrázek…", webkit_hit_test_result_get_image_uri},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, "Stáhnout video…", webkit_hit_test_result_get_media_uri},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, "Stáhnout zvuk…", webkit_hit_test_result_get_media_uri},
};

// The item the menu shows for one of the engine's, held; null to leave it
// out.
WebKitContextMenuItem* shown_item(WebKitContextMenuItem* item, WebKitHitTestResult* hit, ViewGate& gate)
{
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    for (const MenuDownload& download : menu_downloads)
        if (download.action == action) {
            const gchar* uri = download.uri(hit);
            return uri ? WEBKIT_CONTEXT_MENU_ITEM(g_object_ref_sink(gate.menu_item(download.label, uri))) : nullptr;
        }
    for (const Label& label : labels)
        if (label.action == action)
            return WEBKIT_CONTEXT_MENU_ITEM(
                g_object_ref_sink(webkit_context_menu_item_new_from_stock_action_with_label(action, label.text)));
    return nullptr;
}

// The menu the user sees; whether anything is left in it.
bool make_menu(WebKitContextMenu* menu, WebKitHitTestResult* hit, ViewGate& gate)
{
    std::vector<WebKitContextMenuItem*> kept;
    WebKitContextMenu* guesses = nullptr;
    for (GList* i = webkit_context_menu_get_items(menu); i; i = i->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(i->data);
        if (webkit_context_menu_item_get_stock_action(item) == WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS) {
            // The words suggested for a misspelt one (each item's label is
            // its word), together under one item where the first stood.
            if (!guesses) {
                guesses = webkit_context_menu_new();
                kept.push_back(WEBKIT_CONTEXT_MENU_ITEM(
                    g_object_ref_sink(webkit_context_menu_item_new_with_submenu("Návrhy", guesses))));
            }
            webkit_context_menu_append(guesses, item);
        } else if (webkit_context_menu_item_is_separator(item)) {
            // Never two in a row, nor one first.
            if (!kept.empty() && !webkit_context_menu_item_is_separator(kept.back()))
                kept.push_back(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item)));
        } else if (WebKitContextMenuItem* shown = shown_item(item, hit, gate)) {
            kept.push_back(shown);
        }
    }
    if (guesses)
        g_object_unref(guesses);
    while (!kept.empty() && webkit_context_menu_item_is_separator(kept.back())) {
        g_object_unref(kept.back());
        kept.pop_back();
    }
    webkit_context_menu_remove_all(menu);
    for (WebKitContextMenuItem* item : kept) {
        webkit_context_menu_append(menu, item);
        g_object_unref(item);
    }
    return !kept.empty();
}

}  // namespace

void ContextMenus::attach(WebKitWebView* view)
{
    g_signal_connect(view, "context-menu", G_CALLBACK(&ContextMenus::on_context_menu), this);
    g_signal_connect(view, "context-menu-dismissed", G_CALLBACK(&ContextMenus::on_dismissed), this);
}

void ContextMenus::detach(WebKitWebView* view)
{
    g_signal_handlers_disconnect_by_data(view, this);
}

// First what the menu was opened on, then the menu itself; an empty menu is
// not shown at all.
gboolean ContextMenus::on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*,
                                       WebKitHitTestResult* hit, ContextMenus* self)
{
    self->note_targets(hit);
    return !make_menu(menu, hit, *ViewGate::of(view));
}

void ContextMenus::on_dismissed(WebKitWebView*, ContextMenus* self)
{
    self->closed_at_ = g_get_monotonic_time();
}

void ContextMenus::note_targets(WebKitHitTestResult* hit)
{
    targets_.clear();
    for (const gchar* uri : {webkit_hit_test_result_get_link_uri(hit), webkit_hit_test_result_get_image_uri(hit),
                             webkit_hit_test_result_get_media_uri(hit)})
        if (uri)
            targets_.push_back(uri);
    closed_at_ = 0;
}

bool ContextMenus::chosen(const std::string& uri)
{
    const bool chosen = closed_at_ != 0 && g_get_monotonic_time() - closed_at_ < G_USEC_PER_SEC &&
                        std::find(targets_.begin(), targets_.end(), uri) != targets_.end();
    targets_.clear();
    return chosen;
}

}  // namespace webkit
