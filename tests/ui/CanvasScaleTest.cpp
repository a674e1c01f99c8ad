// A canvas over a frame of scale 2 (a screen with a scale factor of 2): the
// same design-pixel calls land on twice the pixels each way, pictures come
// from their renderings at twice the size, and text is drawn for the finer
// pixels instead of being the scale-1 drawing stretched.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ui/Canvas.h"
#include "ui/PixelProbe.h"

namespace {

constexpr std::uint32_t kWhitePixel = 0xFFFFFF;
const FontSpec kText{"微软雅黑", -14, 400, false};

// A 3 × 2 picture whose pixels are numbered, and (optionally) its rendering
// at twice the size numbered from 100 on, so that a copy shows which one and
// which pixel it came from.
PixelBuffer NumberedPicture(bool withTwice) {
    PixelBuffer picture(3, 2, 0);
    for (int i = 0; i < 6; ++i) picture.pixels[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(i + 1);
    if (withTwice) {
        auto twice = std::make_shared<PixelBuffer>(6, 4, 0);
        for (int i = 0; i < 24; ++i) twice->pixels[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(100 + i);
        twice->scale = 2;
        picture.twice = twice;
    }
    return picture;
}

// The frame's pixels as rows of numbers, 0 shown as '.', for readable failures.
std::string Rows(const PixelBuffer& b) {
    std::string out;
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            const std::uint32_t p = b.At(x, y) & 0xFFFFFFu;
            out += p == 0 ? std::string(".") : std::to_string(p);
            out += x + 1 < b.width ? " " : "\n";
        }
    }
    return out;
}

// How many aligned 2 × 2 blocks hold more than one colour: none in a scale-1
// drawing stretched to scale 2.
int MixedBlocks(const PixelBuffer& b) {
    int mixed = 0;
    for (int y = 0; y + 1 < b.height; y += 2) {
        for (int x = 0; x + 1 < b.width; x += 2) {
            const std::uint32_t p = b.At(x, y);
            if (b.At(x + 1, y) != p || b.At(x, y + 1) != p || b.At(x + 1, y + 1) != p) ++mixed;
        }
    }
    return mixed;
}

}  // namespace

TEST(CanvasScale, DesignCallsLandOnTwiceThePixels) {
    struct Case {
        const char* what;
        void (*draw)(Canvas&);
        const char* rows;
    };
    const Case cases[] = {
        {"a fill covers every pixel of its design pixels",
         [](Canvas& dc) { dc.FillRect(CommonRect(1, 0, 3, 1), RGB(0, 0, 9)); },
         ". . 9 9 9 9 . .\n. . 9 9 9 9 . .\n. . . . . . . .\n. . . . . . . .\n"},
        {"a picture with a rendering at twice the size is copied from it",
         [](Canvas& dc) { dc.CopyImage(NumberedPicture(true), 1, 0, 2, 2, 0, 0); },
         "102 103 104 105 . . . .\n108 109 110 111 . . . .\n114 115 116 117 . . . .\n"
         "120 121 122 123 . . . .\n"},
        {"a picture without one is stretched, each pixel two by two",
         [](Canvas& dc) { dc.CopyImage(NumberedPicture(false), 0, 0, 3, 2, 1, 0); },
         ". . 1 1 2 2 3 3\n. . 1 1 2 2 3 3\n. . 4 4 5 5 6 6\n. . 4 4 5 5 6 6\n"},
        {"a copy past the left edge keeps its right part",
         [](Canvas& dc) { dc.CopyImage(NumberedPicture(true), 0, 0, 3, 1, -2, 1); },
         ". . . . . . . .\n. . . . . . . .\n104 105 . . . . . .\n110 111 . . . . . .\n"},
        {"a keyed copy skips the key in the finer rendering",
         [](Canvas& dc) { dc.CopyImageKeyed(NumberedPicture(true), 2, 0, 100); },
         ". . . . . 101 102 103\n. . . . 106 107 108 109\n. . . . 112 113 114 115\n"
         ". . . . 118 119 120 121\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PixelBuffer frame = PixelBuffer::ForDesign(4, 2, 2, 0);
        ASSERT_EQ(frame.width, 8);
        ASSERT_EQ(frame.height, 4);
        Canvas dc(frame);
        EXPECT_EQ(dc.Width(), 4);
        EXPECT_EQ(dc.Height(), 2);
        c.draw(dc);
        EXPECT_EQ(Rows(frame), c.rows);
    }
}

TEST(CanvasScale, PixelAtReadsADesignPoint) {
    PixelBuffer frame = PixelBuffer::ForDesign(4, 2, 2, 0);
    Canvas dc(frame);
    dc.FillRect(CommonRect(3, 1, 4, 2), RGB(1, 2, 3));
    EXPECT_EQ(dc.PixelAt(3, 1) & 0xFFFFFFu, 0x010203u);
    EXPECT_EQ(dc.PixelAt(2, 1) & 0xFFFFFFu, 0u);
    EXPECT_EQ(dc.PixelAt(4, 1), 0u) << "outside";
}

TEST(CanvasScale, TextIsDrawnForTheFinerPixelsAtTheSameDesignPlace) {
    const std::string text = "Click to Install";
    const CommonRect area(10, 10, 190, 40);
    const std::uint32_t format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

    PixelBuffer plain(200, 50, kWhitePixel);
    CommonRect plainRect = area;
    const int plainHeight = Canvas(plain).DrawText(text, plainRect, format, RGB(0, 0, 0), &kText);
    PixelBuffer fine = PixelBuffer::ForDesign(200, 50, 2, kWhitePixel);
    CommonRect fineRect = area;
    const int fineHeight = Canvas(fine).DrawText(text, fineRect, format, RGB(0, 0, 0), &kText);

    // The height comes back in design pixels.
    EXPECT_NEAR(fineHeight, plainHeight, 1);
    const CommonRect one = InkBox(plain, kWhitePixel);
    const CommonRect two = InkBox(fine, kWhitePixel);
    ASSERT_GT(one.Width(), 0);
    // The same text in the same place (within two design pixels: the finer
    // glyphs are not exactly twice as wide), twice as large in the finer pixels.
    EXPECT_NEAR(two.Left(), 2 * one.Left(), 4);
    EXPECT_NEAR(two.Right(), 2 * one.Right(), 4);
    EXPECT_NEAR(two.Top(), 2 * one.Top(), 4);
    EXPECT_NEAR(two.Bottom(), 2 * one.Bottom(), 4);
    // Not the plain drawing stretched: its glyph edges fall inside design pixels.
    EXPECT_GT(MixedBlocks(fine), 50);
}

TEST(CanvasScale, MeasuringIsTheSameAtEveryScale) {
    // Layouts measure their texts once and place controls by it: a measure
    // that changed with the scale would move controls on a finer screen.
    PixelBuffer plain(1, 1);
    PixelBuffer fine = PixelBuffer::ForDesign(1, 1, 2);
    for (const char* text : {"Accept", "Принимаю", "使用者授權合約", "Installation will start automatically"}) {
        SCOPED_TRACE(text);
        CommonRect a(0, 0, 120, 20);
        CommonRect b(0, 0, 120, 20);
        Canvas(plain).DrawText(text, a, DT_WORDBREAK | DT_CALCRECT, 0, &kText);
        Canvas(fine).DrawText(text, b, DT_WORDBREAK | DT_CALCRECT, 0, &kText);
        EXPECT_EQ(a.Right(), b.Right());
        EXPECT_EQ(a.Bottom(), b.Bottom());
    }
}
