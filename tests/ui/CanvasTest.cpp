/*
 * Tests Canvas drawing on a PixelBuffer: clipping of fills and copies, keyed copies, and
 * DrawText's placement, wrapping, measuring, colour and underline. DrawInto draws black text on
 * white and returns the height DrawText reports together with the ink box of non-white pixels.
 * Measure runs DrawText with DT_CALCRECT on a 1 × 1 buffer to get only the rectangle. Text tests
 * compare ink boxes between formats, with small tolerances, rather than exact pixels.
 */
#include <gtest/gtest.h>

#include "ui/PixelProbe.h"
#include "ui/Canvas.h"

namespace {

constexpr std::uint32_t kWhitePixel = 0xFFFFFF;
const FontSpec kText{"微软雅黑", -14, 400, false};
const FontSpec kArial{"ArialMT", -14, 400, false};

// One text drawing: the buffer it went into, the box of its non-white pixels, and the height
// DrawText returned.
struct Drawn {
    PixelBuffer buffer;
    CommonRect ink;
    int height = 0;
};

Drawn DrawInto(const std::string& text, const CommonRect& area, std::uint32_t format, const FontSpec& font = kText,
               int width = 200, int height = 120) {
    Drawn d{PixelBuffer(width, height, kWhitePixel), {}, 0};
    Canvas dc(d.buffer);
    CommonRect rect = area;
    d.height = dc.DrawText(text, rect, format, RGB(0, 0, 0), &font);
    // Ink is found against the white background the buffer was filled with.
    d.ink = InkBox(d.buffer, kWhitePixel);
    return d;
}

CommonRect Measure(const std::string& text, const CommonRect& area, std::uint32_t format, const FontSpec& font = kText) {
    // Measuring draws nothing, so a 1 × 1 target is enough.
    PixelBuffer unused(1, 1);
    Canvas dc(unused);
    CommonRect rect = area;
    dc.DrawText(text, rect, format | DT_CALCRECT, 0, &font);
    return rect;
}

}  // namespace

TEST(Canvas, FillRectIsClippedAndExcludesRightAndBottomEdges) {
    PixelBuffer b(10, 10, 0);
    Canvas dc(b);
    // The rectangle, columns -5..3 and rows 8..20, clips to columns 0..2 and rows 8..9. The right
    // and bottom edges are excluded, which leaves 3 × 2 pixels.
    dc.FillRect(CommonRect(-5, 8, 3, 20), RGB(1, 2, 3));
    EXPECT_EQ(b.At(0, 8), 0x010203u);
    EXPECT_EQ(b.At(2, 9), 0x010203u);
    EXPECT_EQ(b.At(3, 9), 0u);
    EXPECT_EQ(b.At(0, 7), 0u);
    EXPECT_EQ(CountPixels(b, 0x010203), 3 * 2);
    // A rectangle with no width draws nothing, and one wholly outside the buffer is skipped.
    dc.FillRect(CommonRect(5, 5, 5, 9), RGB(9, 9, 9));  // empty: nothing
    dc.FillRect(CommonRect(20, 20, 30, 30), RGB(9, 9, 9));
    EXPECT_EQ(CountPixels(b, 0x090909), 0);
}

TEST(Canvas, CopyImageClipsSourceAndTargetTogether) {
    PixelBuffer src(4, 4, 0);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            src.At(x, y) = static_cast<std::uint32_t>(y * 16 + x);
        }
    }
    PixelBuffer dst(5, 5, 0xABCDEF);
    Canvas dc(dst);
    // Source (1, 1) lands on target (-1, 3), so target (0, 3) is source (2, 1) = 18 and target (1,
    // 4) is source (3, 2) = 35. Only columns 0..1 and rows 3..4 are covered, 4 pixels in all.
    dc.CopyImage(src, 1, 1, 10, 10, -1, 3);  // wider than both; hangs off the left and the bottom
    EXPECT_EQ(dst.At(0, 3), static_cast<std::uint32_t>(1 * 16 + 2));
    EXPECT_EQ(dst.At(1, 4), static_cast<std::uint32_t>(2 * 16 + 3));
    EXPECT_EQ(dst.At(2, 3), 0xABCDEFu);  // past the source's right edge
    EXPECT_EQ(dst.At(0, 2), 0xABCDEFu);
    // Neither of these copies changes a pixel, so the count stays at 25 - 4.
    dc.CopyImage(src, 0, 0, 4, 4, 7, 7);  // wholly outside
    dc.CopyImage(src, 5, 0, 4, 4, 0, 0);  // source area outside
    EXPECT_EQ(CountPixels(dst, 0xABCDEF), 25 - 4);
}

TEST(Canvas, KeyedCopySkipsOnlyTheKeyColourIgnoringTheTopByte) {
    const std::uint32_t key = 0x42237E;  // RGB(66, 35, 126)
    PixelBuffer src(3, 1, 0);
    src.At(0, 0) = 0xFF000000u | key;  // key with a stray top byte
    src.At(1, 0) = 0x42237F;           // one step off the key: copied
    src.At(2, 0) = 0x112233;
    PixelBuffer dst(4, 2, 0x777777);
    Canvas dc(dst);
    // The source covers target columns 2..4 on a 4-wide buffer. The key is skipped and only (3, 1)
    // changes, which leaves 7 of the 8 pixels grey.
    dc.CopyImageKeyed(src, 2, 1, key);  // the third pixel falls off the right edge
    EXPECT_EQ(dst.At(2, 1), 0x777777u);
    EXPECT_EQ(dst.At(3, 1), 0x42237Fu);
    EXPECT_EQ(CountPixels(dst, 0x777777), 7);
}

TEST(Canvas, SingleLineTextIsPlacedByTheAlignmentFlags) {
    const CommonRect area(20, 10, 180, 70);
    const std::string text = "Install now";
    const CommonRect size = Measure(text, area, DT_SINGLELINE);
    ASSERT_GT(size.Width(), 40);
    ASSERT_GT(size.Height(), 10);
    const Drawn topLeft = DrawInto(text, area, DT_SINGLELINE);
    ASSERT_GT(topLeft.ink.Width(), 0);
    EXPECT_GE(topLeft.ink.Left(), area.Left());
    EXPECT_LE(topLeft.ink.Left(), area.Left() + 2);

    struct Case {
        const char* name;
        std::uint32_t format;
        int dx;
        int dy;
    };
    // freeX and freeY are the room left around the measured text; each alignment should shift the
    // top-left ink by all or half of it.
    const int freeX = area.Width() - size.Width();
    const int freeY = area.Height() - size.Height();
    const Case cases[] = {
        {"centre", DT_SINGLELINE | DT_CENTER, freeX / 2, 0},
        {"right", DT_SINGLELINE | DT_RIGHT, freeX, 0},
        {"vertical centre", DT_SINGLELINE | DT_VCENTER, 0, freeY / 2},
        {"bottom", DT_SINGLELINE | DT_BOTTOM, 0, freeY},
        {"centre both", DT_SINGLELINE | DT_CENTER | DT_VCENTER, freeX / 2, freeY / 2},
        {"right bottom", DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, freeX, freeY},
        // Without one line, the vertical flags mean nothing.
        {"bottom needs one line", DT_BOTTOM, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawn d = DrawInto(text, area, c.format);
        // Alignment moves the text but never changes the height DrawText reports.
        EXPECT_EQ(d.height, size.Height());
        EXPECT_NEAR(d.ink.Left(), topLeft.ink.Left() + c.dx, 1);
        EXPECT_NEAR(d.ink.Top(), topLeft.ink.Top() + c.dy, 1);
        EXPECT_NEAR(d.ink.Width(), topLeft.ink.Width(), 1);
        EXPECT_EQ(d.ink.Height(), topLeft.ink.Height());
    }
}

TEST(Canvas, MeasuringDrawsNothingAndGrowsTheHeightForWrappedText) {
    PixelBuffer b(200, 100, kWhitePixel);
    Canvas dc(b);
    CommonRect rect(10, 10, 110, 20);
    const std::string text = "A sentence long enough to need several lines in a narrow box.";
    const int height = dc.DrawText(text, rect, DT_WORDBREAK | DT_CALCRECT, 0, &kText);
    // Every one of the 200 × 100 pixels is still white, so DT_CALCRECT drew nothing.
    EXPECT_EQ(CountPixels(b, kWhitePixel), 200 * 100);
    EXPECT_EQ(rect.Top(), 10);
    EXPECT_EQ(rect.Height(), height);
    // The text needs more than three lines of 14 pixels in the 100-pixel width.
    EXPECT_GT(height, 3 * 14);
    // The right edge shrinks to the widest line but never grows past the given width.
    EXPECT_LE(rect.Right(), 110);
    EXPECT_GT(rect.Right(), 60);
}

TEST(Canvas, WordBreakWrapsInsideTheWidthAndCutsAtTheBottom) {
    const std::string text = "The installation path is invalid. Choose a folder on a local disk with enough free space "
                             "and try again, please.";
    // Tall enough: every line is inside the columns, several lines.
    const CommonRect wide(10, 5, 130, 115);
    const Drawn fits = DrawInto(text, wide, DT_WORDBREAK);
    EXPECT_GE(fits.ink.Left(), wide.Left());
    EXPECT_LE(fits.ink.Right(), wide.Right());
    EXPECT_GT(fits.ink.Height(), 3 * 14);
    // A word longer than the line (a folder path) is broken as well, instead
    // of running out of the box.
    const Drawn path = DrawInto("/home/someone/MirvakSeracStudioMirvakSeracStudioMirvakSeracStudioMirvakSeracStudio",
                                wide, DT_WORDBREAK | DT_EDITCONTROL);
    EXPECT_LE(path.ink.Right(), wide.Right());
    EXPECT_GT(path.ink.Height(), 2 * 14);

    // Too short: the text starts at the top and nothing is drawn below.
    struct Case {
        const char* name;
        std::uint32_t format;
    };
    for (const Case& c : {Case{"word break", DT_WORDBREAK}, Case{"edit control", DT_WORDBREAK | DT_EDITCONTROL}}) {
        SCOPED_TRACE(c.name);
        const CommonRect shortArea(10, 5, 130, 45);
        const Drawn cut = DrawInto(text, shortArea, c.format);
        // The returned height is the whole text's height, even though the drawing is cut at the
        // box.
        EXPECT_GT(cut.height, shortArea.Height());
        // Cutting at the bottom does not move the text: it starts at the same top as in the tall
        // box.
        EXPECT_EQ(cut.ink.Top(), fits.ink.Top());
        EXPECT_LE(cut.ink.Bottom(), shortArea.Bottom());
        EXPECT_GT(cut.ink.Bottom(), shortArea.Top() + 14);
    }
}

TEST(Canvas, EditControlLeavesOutAPartlyVisibleLastLine) {
    const std::string text = "one two three four five six seven eight nine ten eleven twelve";
    // One line's height, taken from measuring a single word.
    const CommonRect probe = Measure("one", CommonRect(0, 0, 100, 100), DT_SINGLELINE);
    const int line = probe.Height();
    // Room for two lines and a half.
    const CommonRect area(10, 5, 90, 5 + 2 * line + line / 2);
    const Drawn plain = DrawInto(text, area, DT_WORDBREAK);
    const Drawn edit = DrawInto(text, area, DT_WORDBREAK | DT_EDITCONTROL);
    // DT_EDITCONTROL leaves out the half-visible third line, while plain word break draws part of
    // it below two lines.
    EXPECT_LE(edit.ink.Bottom(), area.Top() + 2 * line);
    EXPECT_GT(plain.ink.Bottom(), area.Top() + 2 * line);
}

TEST(Canvas, TextIsDrawnInItsColourBlendedOnlyWithTheBackground) {
    struct Case {
        const char* text;
        const FontSpec* font;
    };
    const Case cases[] = {
        {"安装", &kText}, {"安裝", &kText}, {"インストール", &kText}, {"Установить", &kText},
        {"Zainstaluj teraz: ąęłńóśźż", &kArial}, {"Telepítés: őű", &kArial}, {"Instalovat: ěščřžýáíé", &kArial},
        {"安装", &kArial},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PixelBuffer b(200, 40, kWhitePixel);
        Canvas dc(b);
        CommonRect rect(0, 0, 200, 40);
        // 28-pixel bold text gives the solid-colour check enough fully inked pixels.
        const FontSpec big{c.font->face, -28, 700, false};
        dc.DrawText(c.text, rect, DT_SINGLELINE | DT_VCENTER, RGB(200, 30, 40), &big);
        EXPECT_GT(CountPixels(b, ColorToPixel(RGB(200, 30, 40))), 20);
        // No other hue than the text colour blended into white.
        for (std::uint32_t p : b.pixels) {
            // Red (200, 30, 40) blended into white keeps red at least as high as green, with green
            // and blue within 12 of each other; any other hue breaks one of these.
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, bl = p & 0xFF;
            ASSERT_GE(r, g);
            ASSERT_NEAR(g, bl, 12);
        }
    }
}

TEST(Canvas, UnderlinedFontDrawsALineUnderTheText) {
    const FontSpec underlined{"微软雅黑", -14, 400, true};
    const CommonRect area(0, 0, 200, 40);
    const Drawn plain = DrawInto("licence", area, DT_SINGLELINE | DT_VCENTER, kText);
    const Drawn line = DrawInto("licence", area, DT_SINGLELINE | DT_VCENTER, underlined);
    EXPECT_GT(line.ink.Bottom(), plain.ink.Bottom());
    // The underline runs across the whole word on one row.
    int longest = 0;
    for (int y = line.ink.Top(); y < line.ink.Bottom(); ++y) {
        int run = 0;
        for (int x = 0; x < 200; ++x) {
            // A pixel darker than mid grey extends the run, and a lighter one resets it to zero.
            run = (line.buffer.At(x, y) & 0xFFFFFF) < 0x808080 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    // A dark run almost as wide as the plain word's ink can only be the underline.
    EXPECT_GE(longest, plain.ink.Width() - 2);
}

TEST(Canvas, EmptyTextDrawsNothingAndMeasuresNothing) {
    // Empty text reports a height of 0 and leaves no ink.
    const Drawn d = DrawInto("", CommonRect(0, 0, 100, 50), DT_CENTER);
    EXPECT_EQ(d.height, 0);
    EXPECT_EQ(d.ink.Width(), 0);
    const CommonRect m = Measure("", CommonRect(5, 6, 100, 50), DT_WORDBREAK);
    EXPECT_EQ(m.Width(), 0);
    EXPECT_EQ(m.Height(), 0);
}
