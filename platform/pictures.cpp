#include "platform/pictures.h"

#include "platform/error.h"

#include <gdkmm/pixbufloader.h>
#include <giomm/resource.h>

#include <algorithm>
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

    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".jpg") == 0)
        return decode_jpeg(data, size);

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
