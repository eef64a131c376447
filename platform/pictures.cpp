#include "platform/pictures.h"

#include "settingsfile/error.h"

#include <gdkmm/pixbufloader.h>
#include <giomm/resource.h>

#include <algorithm>
#include <cstdint>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared before it

#include <jerror.h>
#include <jpeglib.h>

namespace pictures {

namespace {

// libjpeg reports a fatal error by calling error_exit, which by default ends
// the program. Ours keeps the message and jumps back to decode_into().
struct JpegErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpeg_fail(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// A file that ends early is decoded by libjpeg with a warning and the missing
// part painted grey. Our pictures are all embedded in the program, so half a
// picture means a broken build: the premature end is treated as an error
// rather than shown. Other warnings (stray bytes between markers and the
// like) do not spoil the picture and are only counted.
void jpeg_message(j_common_ptr info, int level)
{
    if (level >= 0)
        return;  // trace messages
    if (info->err->msg_code == JWRN_JPEG_EOF)
        info->err->error_exit(info);
    ++info->err->num_warnings;
}

// Nothing is ever printed to stderr.
void jpeg_print(j_common_ptr) {}

// Everything decode_into() works with. It lives in the caller's frame, so that
// whatever decode_into() has set up is still reachable after a longjmp.
struct JpegJob {
    const unsigned char* data;
    unsigned long size;
    jpeg_decompress_struct info;
    JpegErrors errors;
    GdkPixbuf* pixbuf;  // the result, owned by the caller once set
};

// The libjpeg part of decoding. It holds no C++ objects with destructors,
// since a fatal error longjmps back into it past anything on its stack.
// Returns false with job->errors.message filled in on failure.
bool decode_into(JpegJob* job)
{
    job->pixbuf = nullptr;
    job->errors.message[0] = '\0';
    job->info.err = jpeg_std_error(&job->errors.mgr);
    job->errors.mgr.error_exit = jpeg_fail;
    job->errors.mgr.emit_message = jpeg_message;
    job->errors.mgr.output_message = jpeg_print;

    if (setjmp(job->errors.jump)) {
        jpeg_destroy_decompress(&job->info);
        if (job->pixbuf) {
            g_object_unref(job->pixbuf);
            job->pixbuf = nullptr;
        }
        return false;
    }

    jpeg_create_decompress(&job->info);
    jpeg_mem_src(&job->info, job->data, job->size);
    jpeg_read_header(&job->info, TRUE);
    // Grayscale and YCbCr pictures are converted by libjpeg; for those it
    // cannot convert (CMYK) jpeg_start_decompress fails.
    job->info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&job->info);
    if (job->info.output_components != 3) {
        std::snprintf(job->errors.message, sizeof job->errors.message,
                      "unsupported colour format (%d components)", job->info.output_components);
        jpeg_destroy_decompress(&job->info);
        return false;
    }

    job->pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, static_cast<int>(job->info.output_width),
                                 static_cast<int>(job->info.output_height));
    if (!job->pixbuf) {
        std::snprintf(job->errors.message, sizeof job->errors.message, "picture too large (%u x %u)",
                      job->info.output_width, job->info.output_height);
        jpeg_destroy_decompress(&job->info);
        return false;
    }
    guchar* pixels = gdk_pixbuf_get_pixels(job->pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(job->pixbuf);
    while (job->info.output_scanline < job->info.output_height) {
        JSAMPROW row = pixels + static_cast<std::size_t>(job->info.output_scanline) * stride;
        jpeg_read_scanlines(&job->info, &row, 1);
    }
    jpeg_finish_decompress(&job->info);
    jpeg_destroy_decompress(&job->info);
    return true;
}

}  // namespace

Glib::RefPtr<Gdk::Pixbuf> decode_jpeg(const void* data, std::size_t size)
{
    JpegJob job{};
    job.data = static_cast<const unsigned char*>(data);
    job.size = static_cast<unsigned long>(size);
    if (job.size != size)
        throw PlatformError("Obrázek JPEG je příliš velký");
    if (!decode_into(&job))
        throw PlatformError(std::string("Obrázek JPEG nelze přečíst: ") + job.errors.message);
    return Glib::wrap(job.pixbuf);  // takes over the reference
}

namespace {
std::uint32_t little_endian(const unsigned char* p, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}
}  // namespace

// The toolbar's BMPs are plain 24-bit pictures. Reading them here spares the
// start of the program gdk-pixbuf's loader modules, which cost more than
// every picture together.
Glib::RefPtr<Gdk::Pixbuf> decode_bmp(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    const auto damaged = [](const std::string& why) { return PlatformError("Obrázek BMP nelze přečíst: " + why); };
    constexpr std::size_t file_header = 14;
    if (size < file_header + 40 || bytes[0] != 'B' || bytes[1] != 'M')
        throw damaged("není to obrázek BMP");
    const std::uint32_t pixels_at = little_endian(bytes + 10, 4);
    const std::uint32_t info_size = little_endian(bytes + 14, 4);
    const auto width = static_cast<std::int32_t>(little_endian(bytes + 18, 4));
    const auto stored_height = static_cast<std::int32_t>(little_endian(bytes + 22, 4));
    const std::uint32_t bits = little_endian(bytes + 28, 2);
    const std::uint32_t compression = little_endian(bytes + 30, 4);
    if (info_size < 40 || bits != 24 || compression != 0)
        throw damaged("čte se jen nekomprimovaný 24bitový obrázek (bitů " + std::to_string(bits) + ", komprese " +
                      std::to_string(compression) + ")");
    // Rows are stored bottom up, or top down when the height is negative.
    const bool top_down = stored_height < 0;
    const std::int64_t height = top_down ? -static_cast<std::int64_t>(stored_height) : stored_height;
    if (width <= 0 || height <= 0 || width > 0x4000 || height > 0x4000)
        throw damaged("rozměr " + std::to_string(width) + " × " + std::to_string(height));
    const std::size_t row_bytes = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    if (pixels_at > size || (size - pixels_at) / row_bytes < static_cast<std::size_t>(height))
        throw damaged("obrázek je zkrácený");
    auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, width, static_cast<int>(height));
    guint8* out = pixbuf->get_pixels();
    const int stride = pixbuf->get_rowstride();
    for (std::int64_t y = 0; y < height; ++y) {
        const unsigned char* in = bytes + pixels_at + (top_down ? y : height - 1 - y) * row_bytes;
        guint8* row = out + y * stride;
        for (std::int32_t x = 0; x < width; ++x, in += 3, row += 3) {
            row[0] = in[2];
            row[1] = in[1];
            row[2] = in[0];
        }
    }
    return pixbuf;
}

Glib::RefPtr<Gdk::Pixbuf> load(const std::string& name)
{
    const std::string path = "/kormolens/" + name;
    Glib::RefPtr<const Glib::Bytes> bytes;
    try {
        bytes = Gio::Resource::lookup_data_global(path);
    } catch (const Glib::Error& e) {
        throw PlatformError("Chybí obrázek " + path + ": " + e.what());
    }
    gsize size = 0;
    const auto* data = static_cast<const guint8*>(bytes->get_data(size));

    if (name.ends_with(".jpg"))
        return decode_jpeg(data, size);
    if (name.ends_with(".bmp"))
        return decode_bmp(data, size);

    auto loader = Gdk::PixbufLoader::create();
    try {
        loader->write(data, size);
        loader->close();
    } catch (const Glib::Error& e) {
        try {
            loader->close();
        } catch (const Glib::Error&) {
            // already failed; the first error is the one to report
        }
        throw PlatformError("Poškozený obrázek " + path + ": " + e.what());
    }
    auto pixbuf = loader->get_pixbuf();
    if (!pixbuf)
        throw PlatformError("Poškozený obrázek " + path);
    return pixbuf;
}

std::vector<Glib::RefPtr<Gdk::Pixbuf>> icons()
{
    // The sizes are those the artwork script drew, one folder each as in the
    // hicolor theme ("16x16/" ... "256x256/"); the scalable one is not embedded.
    const std::string theme = "icons/hicolor/";
    std::vector<Glib::RefPtr<Gdk::Pixbuf>> found;
    for (const std::string& size : Gio::Resource::enumerate_children_global("/kormolens/" + theme))
        found.push_back(load(theme + size + "apps/kormolens.png"));
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a->get_width() < b->get_width(); });
    return found;
}

}  // namespace pictures
