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
// false when none has them.
bool load_designed_font(const std::vector<std::string>& folders);

}  // namespace fonts
