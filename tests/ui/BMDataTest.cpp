/*
 * Tests PNG decoding and writing, BMData loading pictures by number, and the cache behind
 * LoadControlBitmap. MakePng paints a two-colour picture with cairo and encodes it into a vector
 * through the Append callback, so the decode tests need no files. Only the write round trip uses a
 * file, in the test temporary directory.
 */
#include <gtest/gtest.h>
#include <cairo.h>

#include <vector>

#include "ui/BMData.h"
#include "ui/PngImage.h"
#include "ui/PixelProbe.h"

namespace {

// This is cairo's write callback: closure is the vector passed to the stream call, each encoded
// chunk is appended, and returning success lets cairo keep writing.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<unsigned char>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// A PNG of w × h: the left half opaque red, the right half blue at the given
// alpha (a picture without alpha when format is RGB24).
std::vector<unsigned char> MakePng(int w, int h, cairo_format_t format, double blueAlpha) {
    cairo_surface_t* surface = cairo_image_surface_create(format, w, h);
    cairo_t* cr = cairo_create(surface);
    // With the SOURCE operator, the second fill replaces pixels instead of blending over them, so
    // the right half holds exactly blueAlpha.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 1, 0, 0, 1);
    cairo_rectangle(cr, 0, 0, w / 2, h);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 0, 0, 1, blueAlpha);
    // The width w - w/2 covers the last column on odd widths; for w = 6 each half is 3 columns
    // wide, starting at columns 0 and 3.
    cairo_rectangle(cr, w / 2, 0, w - w / 2, h);
    cairo_fill(cr);
    cairo_destroy(cr);
    std::vector<unsigned char> bytes;
    cairo_surface_write_to_png_stream(surface, &Append, &bytes);
    cairo_surface_destroy(surface);
    return bytes;
}

}  // namespace

TEST(PngImage, OpaquePicturesKeepTheirPixelsAndTransparencyBecomesWhite) {
    struct Case {
        const char* name;
        cairo_format_t format;
        double blueAlpha;
        std::uint32_t right;
    };
    // The expected right pixel is the blue composited over white: alpha 0 gives white, and alpha
    // 0.5 gives about 127 of red and green with full blue.
    const Case cases[] = {
        {"opaque", CAIRO_FORMAT_RGB24, 1.0, 0x0000FF},
        {"alpha, fully opaque", CAIRO_FORMAT_ARGB32, 1.0, 0x0000FF},
        {"alpha, fully clear", CAIRO_FORMAT_ARGB32, 0.0, 0xFFFFFF},
        {"alpha, half", CAIRO_FORMAT_ARGB32, 0.5, 0x7F7FFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto png = MakePng(6, 3, c.format, c.blueAlpha);
        PixelBuffer out;
        ASSERT_TRUE(DecodePng(png.data(), png.size(), out));
        EXPECT_EQ(out.width, 6);
        EXPECT_EQ(out.height, 3);
        EXPECT_EQ(out.At(0, 0), 0xFF0000u);  // top byte clear
        EXPECT_EQ(out.At(2, 2), 0xFF0000u);
        // Even for pictures with alpha, the decoded pixel keeps its top byte clear.
        EXPECT_EQ(out.At(5, 1) >> 24, 0u);
        // The red, green and blue bytes are each checked to within 1, which absorbs rounding in
        // the half-alpha case.
        for (int shift : {0, 8, 16}) {
            EXPECT_NEAR(static_cast<int>(out.At(5, 1) >> shift & 0xFF), static_cast<int>(c.right >> shift & 0xFF), 1)
                << shift;
        }
    }
}

TEST(PngImage, BytesThatAreNotAPngGiveNothing) {
    const auto png = MakePng(4, 4, CAIRO_FORMAT_RGB24, 1.0);
    const std::vector<unsigned char> garbage = {'n', 'o', 't', ' ', 'p', 'n', 'g'};
    // The first half of a valid PNG keeps a valid signature and header but lacks the rest of the
    // image data.
    const std::vector<unsigned char> truncated(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    // The buffer starts at 3 × 3, so the Empty checks show that a failed decode clears it.
    PixelBuffer out(3, 3);
    EXPECT_FALSE(DecodePng(garbage.data(), garbage.size(), out));
    EXPECT_TRUE(out.Empty());
    EXPECT_FALSE(DecodePng(truncated.data(), truncated.size(), out));
    EXPECT_TRUE(out.Empty());
    EXPECT_FALSE(DecodePng(nullptr, 0, out));
}

TEST(PngImage, WrittenPicturesReadBackTheSame) {
    PixelBuffer picture(5, 4, 0x123456);
    picture.At(4, 3) = 0xFEDCBA;
    const std::string path = ::testing::TempDir() + "/png-roundtrip.png";
    ASSERT_TRUE(WritePng(picture, path));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<unsigned char> bytes(4096);
    // The read stops at the end of the file, so the resize shrinks the vector to the bytes
    // actually read.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    PixelBuffer back;
    ASSERT_TRUE(DecodePng(bytes.data(), bytes.size(), back));
    EXPECT_TRUE(SamePixels(picture, back));
    // An empty picture cannot be written.
    EXPECT_FALSE(WritePng(PixelBuffer(), path));
}

TEST(BMData, LoadsTheSkinPicturesFromTheResourceTable) {
    BMData glow;
    ASSERT_TRUE(glow.Load(190));  // the start page's product icon
    EXPECT_EQ(glow.Width(), 311);
    EXPECT_EQ(glow.Height(), 311);
    // 96721 = 311 × 311, one pixel per entry.
    EXPECT_EQ(glow.Pixels().pixels.size(), 96721u);
    EXPECT_EQ(glow.Pixels().At(0, 0), 0xFFFFFFu);  // drawn on white, the key colour around the logo

    // Loading again replaces the picture.
    ASSERT_TRUE(glow.Load(175));
    EXPECT_EQ(glow.Width(), 30);
    // 900 = 30 × 30: the second load replaced the first picture's pixels as well as its size.
    EXPECT_EQ(glow.Pixels().pixels.size(), 900u);
}

TEST(BMData, AMissingPictureLeavesNothing) {
    BMData data;
    ASSERT_TRUE(data.Load(175));
    // The failed load also drops the picture that number 175 loaded before it.
    EXPECT_FALSE(data.Load(4242));
    EXPECT_EQ(data.Width(), 0);
    EXPECT_EQ(data.Height(), 0);
    EXPECT_TRUE(data.Pixels().Empty());
    EXPECT_FALSE(data.Load(503));  // that number is a text, not a picture
}

TEST(BMData, ControlBitmapsAreLoadedOnceAndShared) {
    const PixelBuffer* first = LoadControlBitmap(176);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, 100);
    EXPECT_EQ(first->height, 32);
    // Asking again returns the same pointer, so the picture is loaded once and shared; the missing
    // number gives null on every call.
    EXPECT_EQ(LoadControlBitmap(176), first);
    EXPECT_EQ(LoadControlBitmap(4242), nullptr);
    EXPECT_EQ(LoadControlBitmap(4242), nullptr);
}
