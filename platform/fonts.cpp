#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include "settingsfile/paths.h"

namespace fonts {

namespace {
// The faces every window's texts are drawn in: plain and bold.
const char* const faces[] = {"tahoma.ttf", "tahomabd.ttf"};
}  // namespace

std::vector<std::string> designed_font_folders()
{
    return {paths::executable_dir() + "fonts/", "/usr/share/wine/fonts/"};
}

bool load_designed_font(const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders) {
        bool whole = true;
        for (const char* face : faces)
            whole = whole && g_file_test((folder + face).c_str(), G_FILE_TEST_IS_REGULAR);
        if (!whole)
            continue;
        bool loaded = true;
        for (const char* face : faces) {
            const std::string file = folder + face;
            loaded = FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str())) && loaded;
        }
        // A font map that has listed the fonts already lists them again.
        PangoFontMap* map = pango_cairo_font_map_get_default();
        if (PANGO_IS_FC_FONT_MAP(map))
            pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
        return loaded;
    }
    return false;
}

}  // namespace fonts
