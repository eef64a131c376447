#pragma once
// The windows' designed font, Tahoma, given to this process alone (the
// desktop's fonts are left as they are). Where it is missing, the texts are
// fitted to the designed sizes instead (fit_texts()).
#include <string>
#include <vector>

namespace fonts {

// The folders the font is looked for in, in order: fonts/ beside the
// executable (the archive carries it there), then Debian's fonts-wine.
std::vector<std::string> designed_font_folders();

// Loads the regular and bold faces from the first folder that has both;
// false when none has them. At the pixel sizes where the bold face is drawn
// no heavier than the regular one, the toolkit emboldens it.
bool load_designed_font(const std::vector<std::string>& folders);

// The same in two steps, so that the files are read on a thread of their
// own while the window's thread does other work: add_designed_font() gives
// the faces to the process (any thread), font_added() then tells the
// toolkit (the window's thread, before its first text).
struct Added {
    bool found = false;   // a folder had both faces
    bool loaded = false;  // and both were loaded
};
Added add_designed_font(const std::vector<std::string>& folders);
bool font_added(Added added);

// The pixel sizes looked at, from a fitted 8 to well above the largest text.
constexpr int smallest_size = 6, largest_size = 48;

// Pixel sizes from..to, both included; to == largest_size stands for every
// size above it too.
struct SizeRange {
    int from, to;
    bool operator==(const SizeRange&) const = default;
};

// The sizes at which the bold face's strokes, as drawn (from its own
// bitmaps where it has them), are not clearly heavier than the regular
// face's. Empty when either file cannot be read.
std::vector<SizeRange> sizes_not_bold(const std::string& regular_file, const std::string& bold_file);

}  // namespace fonts
