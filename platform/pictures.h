#pragma once
// The toolbar's pictures and the program icon, embedded in the executable as
// resources.
#include <gdkmm/pixbuf.h>

#include <cstddef>
#include <string>
#include <vector>

namespace pictures {

// Decodes a JPEG image with libjpeg; raises PlatformError on a damaged image.
Glib::RefPtr<Gdk::Pixbuf> decode_jpeg(const void* data, std::size_t size);

// Decodes an uncompressed 24-bit Windows bitmap; raises PlatformError on any
// other or a damaged one.
Glib::RefPtr<Gdk::Pixbuf> decode_bmp(const void* data, std::size_t size);

// Loads an embedded picture by file name ("back.jpg", "go.bmp"): JPEGs through
// decode_jpeg, BMPs through decode_bmp, other formats through GdkPixbuf.
Glib::RefPtr<Gdk::Pixbuf> load(const std::string& name);

// The program icon in every size embedded (the hicolor theme's sizes), smallest
// first, for the window manager to pick from.
std::vector<Glib::RefPtr<Gdk::Pixbuf>> icons();

}  // namespace pictures
