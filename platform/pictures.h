#pragma once
// The toolbar's pictures, embedded in the executable as resources.
#include <gdkmm/pixbuf.h>

#include <cstddef>
#include <string>

namespace pictures {

// Decodes a JPEG image with libjpeg; raises PlatformError on a damaged image.
Glib::RefPtr<Gdk::Pixbuf> decode_jpeg(const void* data, std::size_t size);

// Loads an embedded picture by file name ("back.jpg", "go.bmp"): JPEGs through
// decode_jpeg, other formats through GdkPixbuf.
Glib::RefPtr<Gdk::Pixbuf> load(const std::string& name);

// Resource path of the program icon.
inline constexpr const char* icon_resource = "/kormolens/kormolens.png";

}  // namespace pictures
