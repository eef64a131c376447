#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <glib.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <memory>
#include <type_traits>

#include "settingsfile/paths.h"

namespace fonts {

namespace {
// The faces every window's texts are drawn in: plain and bold.
const char* const faces[] = {"tahoma.ttf", "tahomabd.ttf"};

// A letter of one upright stroke, whose ink shows how heavy a face is drawn.
constexpr FT_ULong stem_letter = 'l';
// Bold is taken as bold when its stroke leaves this much more ink.
constexpr double bolder_by = 1.25;

struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using Face = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

Face open_face(FT_Library library, const std::string& file)
{
    FT_Face face = nullptr;
    return Face(FT_New_Face(library, file.c_str(), 0, &face) == 0 ? face : nullptr);
}

// The ink of the stem letter at the pixel size as the toolkit draws it: the
// face's own bitmap where it has one for that size, else its outline.
double stem_ink(FT_Face face, int pixels)
{
    if (FT_Set_Pixel_Sizes(face, 0, pixels) != 0 ||
        FT_Load_Char(face, stem_letter, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0)
        return 0;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    double ink = 0;
    for (unsigned y = 0; y < bitmap.rows; ++y) {
        const unsigned char* row = bitmap.buffer + static_cast<long>(y) * bitmap.pitch;
        for (unsigned x = 0; x < bitmap.width; ++x)
            ink += bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x / 8] >> (7 - x % 8)) & 1) : row[x] / 255.0;
    }
    return ink;
}

// The file fontconfig holds for a face given to this process, named as
// fontconfig names it (the rules match that name).
std::string app_font_file(const std::string& added)
{
    gchar* base = g_path_get_basename(added.c_str());
    std::string found = added;
    if (FcFontSet* set = FcConfigGetFonts(nullptr, FcSetApplication)) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
                continue;
            gchar* name = g_path_get_basename(reinterpret_cast<const char*>(file));
            if (g_strcmp0(name, base) == 0)
                found = reinterpret_cast<const char*>(file);
            g_free(name);
        }
    }
    g_free(base);
    return found;
}

// Fontconfig rules that have the toolkit embolden the bold face at the sizes given.
std::string embolden_rules(const std::string& bold_file, const std::vector<SizeRange>& sizes)
{
    gchar* file = g_markup_escape_text(bold_file.c_str(), -1);
    std::string rules = "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig>";
    for (const SizeRange& range : sizes) {
        rules += "<match target=\"font\"><test name=\"file\"><string>";
        rules += file;
        rules += "</string></test><test target=\"pattern\" name=\"pixelsize\" compare=\"more_eq\"><double>" +
                 std::to_string(range.from - 0.5) + "</double></test>";
        if (range.to < largest_size)
            rules += "<test target=\"pattern\" name=\"pixelsize\" compare=\"less\"><double>" +
                     std::to_string(range.to + 0.5) + "</double></test>";
        rules += "<edit name=\"embolden\" mode=\"assign\"><bool>true</bool></edit></match>";
    }
    g_free(file);
    return rules + "</fontconfig>";
}
}  // namespace

std::vector<std::string> designed_font_folders()
{
    return {paths::executable_dir() + "fonts/", "/usr/share/wine/fonts/"};
}

std::vector<SizeRange> sizes_not_bold(const std::string& regular_file, const std::string& bold_file)
{
    std::vector<SizeRange> sizes;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return sizes;
    {
        const Face regular = open_face(library, regular_file), bold = open_face(library, bold_file);
        for (int pixels = smallest_size; regular && bold && pixels <= largest_size; ++pixels) {
            if (stem_ink(bold.get(), pixels) >= bolder_by * stem_ink(regular.get(), pixels))
                continue;
            if (!sizes.empty() && sizes.back().to == pixels - 1)
                sizes.back().to = pixels;
            else
                sizes.push_back({pixels, pixels});
        }
    }
    FT_Done_FreeType(library);
    return sizes;
}

Added add_designed_font(const std::vector<std::string>& folders)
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
        // Where the bold face is no heavier than the plain one (the bold of
        // fonts-wine is bold only in its bitmaps of 9 to 12 pixels; larger,
        // it is the plain face widened), the toolkit draws it emboldened.
        const std::vector<SizeRange> sizes = sizes_not_bold(folder + faces[0], folder + faces[1]);
        if (!sizes.empty()) {
            const std::string rules = embolden_rules(app_font_file(folder + faces[1]), sizes);
            FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(rules.c_str()),
                                           FcTrue);
        }
        return {true, loaded};
    }
    return {};
}

bool font_added(Added added)
{
    // A font map that has listed the fonts already lists them again. The
    // toolkit's is the calling thread's own.
    if (added.found) {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        if (PANGO_IS_FC_FONT_MAP(map))
            pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
    }
    return added.loaded;
}

bool load_designed_font(const std::vector<std::string>& folders)
{
    return font_added(add_designed_font(folders));
}

}  // namespace fonts
