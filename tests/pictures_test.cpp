// The embedded toolbar pictures and the JPEG decoder behind them.
#include "platform/pictures.h"

#include "settingsfile/error.h"
#include "tests/casename.h"

#include <gdkmm/pixbufloader.h>
#include <gdkmm/wrap_init.h>
#include <giomm/init.h>
#include <giomm/resource.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>

namespace {

// gtkmm wraps the pixbufs it hands out only once its types are registered;
// the program does that when it starts GTK, the tests do it here.
class PicturesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Several suites derive from this fixture, so SetUpTestSuite runs once for each of them.
        // The function-local static's initializer runs only once in the process, so Gio and Gdk
        // are set up a single time however many suites run.
        static const bool ready = [] {
            Gio::init();
            Gdk::wrap_init();
            return true;
        }();
        (void)ready;
    }
};

// Joins the shared set-up with a test parameter, so each parameterised suite below gets the same
// registration before its tests run.
template <typename Param>
class PicturesTestP : public PicturesTest, public ::testing::WithParamInterface<Param> {};

std::string resource(const std::string& name)
{
    // Fetches an embedded picture's raw bytes from the global resource tree under the
    // "/kormolens/" prefix, so tests can feed the same bytes to two decoders.
    auto bytes = Gio::Resource::lookup_data_global("/kormolens/" + name);
    gsize size = 0;
    const auto* data = static_cast<const char*>(bytes->get_data(size));
    // The pointer belongs to bytes; copying it into the string keeps the data after bytes is
    // released.
    return std::string(data, size);
}

struct Rgb {
    int r, g, b;
};

Rgb pixel(const Glib::RefPtr<Gdk::Pixbuf>& p, int x, int y)
{
    // Rows lie rowstride bytes apart, and a row may be padded beyond width times channels. With a
    // rowstride of 92, pixel (2,1) of an RGB picture starts at byte 92 + 6 = 98. Only the first
    // three bytes are read, so an alpha byte is ignored.
    const guint8* px = p->get_pixels() + y * p->get_rowstride() + x * p->get_n_channels();
    return {px[0], px[1], px[2]};
}

bool is_yellow(Rgb c)
{
    // The limits are loose so that JPEG rounding near the outline still counts as the colour.
    return c.r > 170 && c.g > 140 && c.b < 110;
}

bool is_white(Rgb c)
{
    // Requiring red and blue within 40 of each other rejects tinted light pixels: (250, 230, 180)
    // passes every threshold but differs by 70.
    return c.r > 170 && c.g > 170 && c.b > 170 && std::abs(c.r - c.b) < 40;
}

bool is_black(Rgb c)
{
    return c.r < 24 && c.g < 24 && c.b < 24;
}

int count_pixels(const Glib::RefPtr<Gdk::Pixbuf>& p, bool (*match)(Rgb))
{
    int n = 0;
    for (int y = 0; y < p->get_height(); ++y)
        for (int x = 0; x < p->get_width(); ++x)
            n += match(pixel(p, x, y));
    return n;
}

long brightness(const Glib::RefPtr<Gdk::Pixbuf>& p)
{
    long sum = 0;
    for (int y = 0; y < p->get_height(); ++y)
        for (int x = 0; x < p->get_width(); ++x) {
            Rgb c = pixel(p, x, y);
            // The three channels are summed over every pixel. HoverTest compares only pictures of
            // equal size, so the sums are comparable.
            sum += c.r + c.g + c.b;
        }
    return sum;
}

// Encodes a picture with libjpeg, for inputs the embedded pictures do not cover.
std::string encode_jpeg(int width, int height, int components, J_COLOR_SPACE space,
                        const std::vector<unsigned char>& samples)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The standard error manager makes a libjpeg error end the process instead of returning. This
    // encoder is only given well-formed test samples.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    // jpeg_mem_dest lets libjpeg allocate the output buffer and sets out and out_size once
    // compression finishes. The buffer is freed with std::free after being copied.
    jpeg_mem_dest(&info, &out, &out_size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = space;
    // jpeg_set_defaults picks its settings from in_color_space, so the colour space must be set
    // first.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // next_scanline counts the rows already written. Row y starts at y × width × components in
        // samples, so samples must hold at least height × width × components bytes.
        auto row = const_cast<JSAMPROW>(samples.data() + info.next_scanline * width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Copied before the compressor is destroyed and the buffer freed.
    std::string result(reinterpret_cast<const char*>(out), out_size);
    jpeg_destroy_compress(&info);
    std::free(out);
    return result;
}

// --- every picture is there, in its size ---------------------------------

struct Embedded {
    const char* name;
    int width, height;
    bool alpha;
};

using EmbeddedTest = PicturesTestP<Embedded>;

TEST_P(EmbeddedTest, LoadsInItsSize)
{
    const Embedded& e = GetParam();
    // Each picture must come out as 8-bit RGB of the listed size, without an alpha channel.
    auto p = pictures::load(e.name);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->get_width(), e.width);
    EXPECT_EQ(p->get_height(), e.height);
    EXPECT_EQ(p->get_has_alpha(), e.alpha);
    EXPECT_EQ(p->get_colorspace(), Gdk::COLORSPACE_RGB);
    EXPECT_EQ(p->get_bits_per_sample(), 8);
}

INSTANTIATE_TEST_SUITE_P(Toolbar, EmbeddedTest,
                         ::testing::Values(Embedded{"back.jpg", 30, 30, false},
                                           Embedded{"back_act.jpg", 30, 30, false},
                                           Embedded{"forward.jpg", 30, 30, false},
                                           Embedded{"forward_act.jpg", 30, 30, false},
                                           Embedded{"home.jpg", 30, 30, false},
                                           Embedded{"home_act.jpg", 30, 30, false},
                                           Embedded{"go.bmp", 35, 35, false},
                                           Embedded{"go_act.bmp", 35, 35, false},
                                           Embedded{"ref.bmp", 35, 35, false},
                                           Embedded{"refa.bmp", 35, 35, false},
                                           Embedded{"st.bmp", 35, 35, false},
                                           Embedded{"sta.bmp", 35, 35, false}),
                         [](const auto& info) {
                             // Test parameter names may only hold letters, digits and underscores,
                             // so "back.jpg" becomes "back_jpg".
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (c == '.')
                                     c = '_';
                             return n;
                         });

TEST_F(PicturesTest, IconInEveryHicolorSize)
{
    std::vector<int> sizes;
    for (const auto& icon : pictures::icons()) {
        EXPECT_EQ(icon->get_height(), icon->get_width());
        EXPECT_TRUE(icon->get_has_alpha()) << icon->get_width();  // rounded corners
        sizes.push_back(icon->get_width());
    }
    // Comparing whole vectors checks the order as well as that no size is missing or repeated.
    EXPECT_EQ(sizes, (std::vector<int>{16, 22, 24, 32, 48, 64, 128, 256}));
}

TEST_F(PicturesTest, MissingPictureRaisesPlatformError)
{
    // An unknown name of either extension throws rather than returning an empty pointer.
    EXPECT_THROW(pictures::load("nonexistent.jpg"), PlatformError);
    EXPECT_THROW(pictures::load("nonexistent.bmp"), PlatformError);
}

// --- what they show -------------------------------------------------------

struct Drawing {
    const char* name;
    // Accepts the outline's colour.
    bool (*colour)(Rgb);
    int inside_x, inside_y;  // a point within the outline, left unfilled
};

using DrawingTest = PicturesTestP<Drawing>;

TEST_P(DrawingTest, IsAnOutlineOnBlack)
{
    const Drawing& d = GetParam();
    auto p = pictures::load(d.name);
    ASSERT_TRUE(p);
    // The picture must have at least 20 pixels of the outline colour, black corners, and a black
    // point inside the outline.
    EXPECT_GE(count_pixels(p, d.colour), 20) << "too few pixels of the outline colour";
    const int w = p->get_width(), h = p->get_height();
    // For a 30×30 picture the corners are (0,0), (29,0), (0,29) and (29,29).
    for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
        EXPECT_TRUE(is_black(pixel(p, x, y))) << "corner " << x << "," << y;
    EXPECT_TRUE(is_black(pixel(p, d.inside_x, d.inside_y))) << "the shape is filled, not outlined";
}

INSTANTIATE_TEST_SUITE_P(Toolbar, DrawingTest,
                         ::testing::Values(Drawing{"back.jpg", is_yellow, 17, 15},
                                           Drawing{"forward.jpg", is_yellow, 12, 15},
                                           Drawing{"home.jpg", is_white, 11, 18},
                                           Drawing{"go.bmp", is_white, 12, 17},
                                           Drawing{"ref.bmp", is_white, 17, 17},
                                           Drawing{"st.bmp", is_white, 17, 17}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             // Drops the extension: "back.jpg" names the case "back".
                             return n.substr(0, n.find('.'));
                         });

TEST_F(PicturesTest, BackAndForwardPointOppositeWays)
{
    // A triangle's flat side, and with it most of its outline, lies opposite
    // the tip.
    struct Case {
        const char* name;
        bool points_left;
    };
    for (const Case& c : {Case{"back.jpg", true}, Case{"forward.jpg", false}}) {
        SCOPED_TRACE(c.name);
        auto p = pictures::load(c.name);
        int left = 0, right = 0;
        for (int y = 0; y < p->get_height(); ++y)
            for (int x = 0; x < p->get_width(); ++x)
                if (is_yellow(pixel(p, x, y)))
                    ++(x < p->get_width() / 2 ? left : right);
        // A triangle pointing left has its flat side on the right, so the right half must hold
        // more yellow.
        if (c.points_left) {
            EXPECT_GT(right, left);
        } else {
            EXPECT_GT(left, right);
        }
    }
}

struct Hover {
    const char* name;
    // The pair compared: the normal toolbar picture and its hover picture.
    const char* normal;
    const char* lit;
};

using HoverTest = PicturesTestP<Hover>;

TEST_P(HoverTest, IsBrighterThanTheNormalPicture)
{
    auto normal = pictures::load(GetParam().normal);
    auto lit = pictures::load(GetParam().lit);
    ASSERT_TRUE(normal);
    ASSERT_TRUE(lit);
    // Each pair is listed above with the same size, so total brightness compares directly.
    EXPECT_GT(brightness(lit), brightness(normal));
}

// A pair has no single file name, so the test name is given outright.
INSTANTIATE_TEST_SUITE_P(Toolbar, HoverTest,
                         ::testing::Values(Hover{"back", "back.jpg", "back_act.jpg"},
                                           Hover{"forward", "forward.jpg", "forward_act.jpg"},
                                           Hover{"home", "home.jpg", "home_act.jpg"}, Hover{"go", "go.bmp", "go_act.bmp"},
                                           Hover{"ref", "ref.bmp", "refa.bmp"}, Hover{"st", "st.bmp", "sta.bmp"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the decoder ----------------------------------------------------------

TEST_F(PicturesTest, DecodesLikeGdkPixbuf)
{
    // gdk-pixbuf's own readers serve as the reference for every pixel: rows,
    // row padding and channel order must all come out the same. JPEG decoders
    // may round differently by a step or two; a bitmap is exact.
    struct Case {
        const char* name;
        const char* format;
        // The decoder under test: decode_jpeg or decode_bmp, taking the raw bytes and their size.
        Glib::RefPtr<Gdk::Pixbuf> (*decode)(const void*, std::size_t);
        // The largest difference allowed in any one channel of any pixel.
        int tolerance;
    };
    for (const Case& c : {Case{"back.jpg", "jpeg", pictures::decode_jpeg, 2},
                          Case{"home_act.jpg", "jpeg", pictures::decode_jpeg, 2},
                          Case{"go.bmp", "bmp", pictures::decode_bmp, 0}, Case{"go_act.bmp", "bmp", pictures::decode_bmp, 0},
                          Case{"ref.bmp", "bmp", pictures::decode_bmp, 0}, Case{"refa.bmp", "bmp", pictures::decode_bmp, 0},
                          Case{"st.bmp", "bmp", pictures::decode_bmp, 0}, Case{"sta.bmp", "bmp", pictures::decode_bmp, 0}}) {
        SCOPED_TRACE(c.name);
        const std::string bytes = resource(c.name);
        auto ours = c.decode(bytes.data(), bytes.size());
        // gdk-pixbuf's reader is chosen by format name. close() ends the input, so get_pixbuf
        // returns the finished picture.
        auto loader = Gdk::PixbufLoader::create(c.format);
        loader->write(reinterpret_cast<const guint8*>(bytes.data()), bytes.size());
        loader->close();
        auto theirs = loader->get_pixbuf();
        ASSERT_EQ(ours->get_width(), theirs->get_width());
        ASSERT_EQ(ours->get_height(), theirs->get_height());
        // Only our output is required to be three-channel; pixel() reads just three bytes of
        // either.
        ASSERT_EQ(ours->get_n_channels(), 3);
        int worst = 0;
        for (int y = 0; y < ours->get_height(); ++y)
            for (int x = 0; x < ours->get_width(); ++x) {
                Rgb a = pixel(ours, x, y), b = pixel(theirs, x, y);
                // worst keeps the largest channel difference seen. Pixels (200,100,50) and
                // (201,100,48) differ by 2, which the JPEG cases allow and the bitmap cases do
                // not.
                worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
            }
        EXPECT_LE(worst, c.tolerance);
    }
}

// A Windows bitmap with a 40-byte header; pixels are given top row first as
// RGB and stored as the format wants them (BGR, rows padded to 4 bytes,
// bottom up unless the height is negative).
std::string make_bmp(int width, int height, const std::vector<Rgb>& pixels, int bits = 24, int compression = 0)
{
    const int rows = std::abs(height);
    // Each row is padded to a multiple of 4 bytes. Width 3 gives 9 bytes, rounded up to 12; width
    // 2 gives 6, rounded up to 8.
    const int row_bytes = (width * 3 + 3) / 4 * 4;
    // 54 bytes are the 14-byte file header plus the 40-byte info header. The string starts zeroed,
    // so unset header fields and row padding are zero.
    std::string out(54 + static_cast<std::size_t>(row_bytes) * rows, '\0');
    // Writes value little-endian in the given number of bytes: 54 at offset 10 becomes 0x36 0 0 0.
    const auto put = [&out](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
    };
    out[0] = 'B';
    out[1] = 'M';
    // Total file size, offset of the pixel data, then the info header's own size.
    put(2, static_cast<std::uint32_t>(out.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(width), 4);
    // A negative height wraps to its two's-complement bit pattern, which is how the format marks
    // rows stored top down.
    put(22, static_cast<std::uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, static_cast<std::uint32_t>(bits), 2);
    // The bit depth and compression fields are set as given. The pixel data is still laid out as
    // 24-bit, so the 32-bit and compressed cases differ from a good file only in the header.
    put(30, static_cast<std::uint32_t>(compression), 4);
    for (int y = 0; y < rows; ++y) {
        // With height 2, top row 0 is stored second, as row 1; with height −2 it stays at row 0.
        const int stored = height < 0 ? y : rows - 1 - y;
        for (int x = 0; x < width; ++x) {
            const Rgb& c = pixels[y * width + x];
            const std::size_t at = 54 + static_cast<std::size_t>(stored) * row_bytes + x * 3;
            // Stored blue, green, red.
            out[at] = static_cast<char>(c.b);
            out[at + 1] = static_cast<char>(c.g);
            out[at + 2] = static_cast<char>(c.r);
        }
    }
    return out;
}

TEST_F(PicturesTest, BitmapRowsComeOutTopRowFirst)
{
    // Three pixels a row leave three bytes of padding at each row's end.
    const std::vector<Rgb> pixels = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    // The same six pixels are stored both ways and must decode to the same top-first picture.
    for (int height : {2, -2}) {
        SCOPED_TRACE(height < 0 ? "stored top down" : "stored bottom up");
        const std::string bmp = make_bmp(3, height, pixels);
        auto p = pictures::decode_bmp(bmp.data(), bmp.size());
        ASSERT_EQ(p->get_width(), 3);
        ASSERT_EQ(p->get_height(), 2);
        EXPECT_FALSE(p->get_has_alpha());
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const Rgb got = pixel(p, x, y), want = pixels[y * 3 + x];
                EXPECT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b) << x << "," << y;
            }
    }
}

TEST_F(PicturesTest, BitmapsItCannotReadRaisePlatformError)
{
    const std::vector<Rgb> four(4, Rgb{1, 2, 3});
    // A 2×2 picture takes 54 + 2 × 8 = 70 bytes.
    const std::string good = make_bmp(2, 2, four);
    std::string not_bmp = good;
    // The signature becomes "XM".
    not_bmp[0] = 'X';
    struct Case {
        const char* what;
        std::string bytes;
    };
    for (const Case& c : {Case{"cut short", good.substr(0, good.size() - 1)}, Case{"header only", good.substr(0, 54)},
                          Case{"not a bitmap", not_bmp}, Case{"32 bits", make_bmp(2, 2, four, 32)},
                          Case{"run-length compressed", make_bmp(2, 2, four, 24, 1)},
                          Case{"no width", make_bmp(0, 2, {})}, Case{"empty", std::string()}}) {
        SCOPED_TRACE(c.what);
        // Each case must throw PlatformError, never return a picture.
        EXPECT_THROW(pictures::decode_bmp(c.bytes.data(), c.bytes.size()), PlatformError);
    }
}

TEST_F(PicturesTest, GrayscaleComesOutAsGreyRgb)
{
    const int w = 16, h = 8;
    std::vector<unsigned char> samples(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            samples[y * w + x] = static_cast<unsigned char>(x * 16);
    const std::string jpeg = encode_jpeg(w, h, 1, JCS_GRAYSCALE, samples);

    auto p = pictures::decode_jpeg(jpeg.data(), jpeg.size());
    ASSERT_EQ(p->get_width(), w);
    ASSERT_EQ(p->get_height(), h);
    ASSERT_EQ(p->get_n_channels(), 3);
    // Columns 0, 5, 10 and 15 of row 3 should be near 0, 80, 160 and 240. Their three channels
    // must be equal, which shows the single grey channel was copied into R, G and B.
    for (int x = 0; x < w; x += 5) {
        Rgb c = pixel(p, x, 3);
        EXPECT_EQ(c.r, c.g);
        EXPECT_EQ(c.g, c.b);
        EXPECT_NEAR(c.r, x * 16, 8) << "column " << x;
    }
}

TEST_F(PicturesTest, CmykIsConvertedOrRefused)
{
    // libjpeg may or may not turn CMYK into RGB; it must never hand back
    // four-channel samples read as three, nor end the program.
    const int w = 8, h = 8;
    // Every C, M, Y and K sample is 128.
    std::vector<unsigned char> samples(w * h * 4, 128);
    const std::string jpeg = encode_jpeg(w, h, 4, JCS_CMYK, samples);
    try {
        auto p = pictures::decode_jpeg(jpeg.data(), jpeg.size());
        EXPECT_EQ(p->get_n_channels(), 3);
        EXPECT_EQ(p->get_width(), w);
        EXPECT_EQ(p->get_height(), h);
    } catch (const PlatformError& e) {
        // A different exception type escapes the try, and gtest reports it as a failure.
        EXPECT_NE(std::string(e.what()).find("Unsupported color conversion"), std::string::npos) << e.what();
    }
}

struct Damaged {
    const char* name;
    // Builds the input bytes for the case.
    std::string (*bytes)();
    const char* problem;  // part of libjpeg's description in the error, if foreseeable
};

using DamagedTest = PicturesTestP<Damaged>;

TEST_P(DamagedTest, RaisesPlatformError)
{
    const std::string bytes = GetParam().bytes();
    try {
        pictures::decode_jpeg(bytes.data(), bytes.size());
        // Reaching this line means no exception was thrown, and the test fails.
        FAIL() << "decoded a damaged picture";
    } catch (const PlatformError& e) {
        // With problem left null, any PlatformError passes, whatever its message.
        if (GetParam().problem) {
            EXPECT_NE(std::string(e.what()).find(GetParam().problem), std::string::npos) << e.what();
        }
    }
}

std::string empty()
{
    return {};
}

std::string random_bytes()
{
    // A fixed seed gives the same 600 bytes on every run.
    std::mt19937 gen(7);
    std::string s(600, '\0');
    for (char& c : s)
        c = static_cast<char>(gen());
    s[0] = 'K';  // whatever the seed, not a JPEG start marker
    return s;
}

// Which fault libjpeg meets first among the markers depends on the bytes.
std::string start_marker_then_random()
{
    // "\xFF\xD8" is the JPEG start-of-image marker, which makes the input 602 bytes.
    return "\xFF\xD8" + random_bytes();
}

// A damaged download ending halfway through the picture. libjpeg would paint
// the missing half grey; we refuse it instead (see jpeg_message).
std::string half()
{
    std::string s = resource("forward.jpg");
    // size / 2 rounds down, so an odd-sized file keeps the shorter half.
    return s.substr(0, s.size() / 2);
}

// Everything before the image data: the tables and the frame, no scan.
std::string header_only()
{
    std::string s = resource("home.jpg");
    // "\xFF\xDA" is the start-of-scan marker; the bytes before its first appearance are kept. If
    // it were absent, find would return npos and the whole file would be kept.
    return s.substr(0, s.find("\xFF\xDA"));
}

// These names become the test names as they are.
INSTANTIATE_TEST_SUITE_P(Jpeg, DamagedTest,
                         ::testing::Values(Damaged{"Empty", empty, "Empty input"},
                                           Damaged{"RandomBytes", random_bytes, "Not a JPEG file"},
                                           Damaged{"StartMarkerThenRandom", start_marker_then_random, nullptr},
                                           Damaged{"TruncatedToHalf", half, "Premature end"},
                                           Damaged{"HeaderOnly", header_only, "Premature end"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
