/*
 * Checks CWndShadow's shadow around a 622 × 405 window: its size and offset, how alpha fades with
 * distance from the window, its premultiplied grey, and how it follows a window that is not a
 * rectangle. The fixture renders the large image once per suite and shares it between its tests.
 * The free-standing tests build their own smaller images.
 */
#include <gtest/gtest.h>

#include "ui/CWndShadow.h"

namespace {

// Pixels are stored row by row, and alpha is the top byte.
unsigned Alpha(const ShadowImage& image, int x, int y) { return image.pixels[y * image.width + x] >> 24; }

class SetupWindowShadow : public ::testing::Test {
protected:
    // One render is enough for every fixture test, since they only read the image;
    // TearDownTestSuite frees it.
    static void SetUpTestSuite() { image_ = new ShadowImage(CWndShadow().Render(622, 405)); }
    static void TearDownTestSuite() {
        delete image_;
        image_ = nullptr;
    }
    static ShadowImage* image_;
};
ShadowImage* SetupWindowShadow::image_ = nullptr;

}  // namespace

TEST_F(SetupWindowShadow, IsSixtyPixelsLargerAndPlacedThirtyPixelsUpAndLeft) {
    CWndShadow shadow;
    // The image is 622 + 60 wide and 405 + 60 high: a 30-pixel margin on each side.
    EXPECT_EQ(image_->width, 682);
    EXPECT_EQ(image_->height, 465);
    EXPECT_EQ(image_->pixels.size(), 682u * 465u);
    EXPECT_EQ(shadow.OffsetX(), -30);
    EXPECT_EQ(shadow.OffsetY(), -30);
}

TEST_F(SetupWindowShadow, FadesByDistanceFromEveryEdge) {
    // Window (0, 0) is image (30, 30); the window spans image columns 30..651, rows 30..434.
    struct Case {
        const char* where;
        int x;
        int y;
        unsigned alpha;
    };
    // Alpha falls by one per pixel, from 29 next to an edge to 0 at 30 away. Near corners the
    // distance is diagonal, so (29, 29), 1.41 from the window corner, gets 28.
    const Case cases[] = {
        {"1 above the top edge", 341, 29, 29},     {"10 above the top edge", 341, 20, 20},
        {"30 above the top edge", 341, 0, 0},      {"1 below the bottom edge", 341, 435, 29},
        {"10 below the bottom edge", 341, 444, 20}, {"30 below the bottom edge", 341, 464, 0},
        {"1 left of the left edge", 29, 200, 29},  {"10 left of the left edge", 20, 200, 20},
        {"30 left of the left edge", 0, 200, 0},   {"1 right of the right edge", 652, 200, 29},
        {"10 right of the right edge", 661, 200, 20}, {"30 right of the right edge", 681, 200, 0},
        {"15 out", 341, 15, 15},                   {"20 out", 341, 10, 10},
        {"29 out", 341, 1, 1},                     {"21 out diagonally from the top-left corner", 9, 9, 1},
        {"21 out diagonally from the bottom-right corner", 672, 455, 1},
        {"1 out diagonally (distance 1.41)", 29, 29, 28},          {"image corner", 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Alpha(*image_, c.x, c.y), c.alpha) << c.where;
    }
}

TEST_F(SetupWindowShadow, IsClearOverTheWindowAndTheSameColourEverywhere) {
    // These bounds are exactly the window's area in image coordinates, where the shadow must be
    // fully clear.
    for (int y = 30; y < 435; ++y) {
        for (int x = 30; x < 652; ++x) {
            ASSERT_EQ(image_->pixels[y * 682 + x], 0u) << x << "," << y;
        }
    }
    // Premultiplied: every pixel is RGB(50, 50, 50) scaled by its own alpha.
    for (std::uint32_t p : image_->pixels) {
        const unsigned alpha = p >> 24;
        // Each pixel's colour must equal the grey scaled by that pixel's own alpha.
        ASSERT_EQ(p & 0x00FFFFFFu, CWndShadow::ScaleColor(RGB(50, 50, 50), alpha));
    }
}

TEST(CWndShadow, ScaleColorAndTheSolidValue) {
    // 50 × 30 / 255 is about 5.9 and gives 5, so each channel is rounded down; 0x1E is the alpha
    // of 30.
    EXPECT_EQ((30u << 24) + CWndShadow::ScaleColor(RGB(50, 50, 50), 30), 0x1E050505u);
    EXPECT_EQ(CWndShadow::ScaleColor(RGB(255, 128, 1), 255), 0xFF8001u);
    EXPECT_EQ(CWndShadow::ScaleColor(RGB(255, 128, 1), 0), 0u);
    // 100 × 128 / 255 ≈ 50.2 and 10 × 128 / 255 ≈ 5.02 round down to 50 and 5, while 255 scales
    // exactly to 128.
    EXPECT_EQ(CWndShadow::ScaleColor(RGB(255, 100, 10), 128), (128u << 16) | (50u << 8) | 5u);
}

TEST(CWndShadow, FollowsAShapeThatIsNotARectangle) {
    // A window with its top-right quarter missing: the shadow reaches into
    // the notch and the notch's own corner is rounded too.
    CWndShadow shadow;
    const int w = 200, h = 100;
    ShadowImage image;
    // RenderShadow writes into a buffer the caller provides, so the image is sized from ImageWidth
    // and ImageHeight and zeroed first.
    image.width = shadow.ImageWidth(w);
    image.height = shadow.ImageHeight(h);
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, 0);
    // The shape function reports a window point as inside unless it falls in the top-right
    // quarter, where x ≥ 100 and y < 50.
    shadow.RenderShadow(image.pixels.data(), w, h, [](int x, int y) { return !(x >= 100 && y < 50); });
    // Adding the 30-pixel margin turns window coordinates into image coordinates.
    auto alphaAtWindow = [&](int x, int y) { return image.pixels[(y + 30) * image.width + x + 30] >> 24; };
    EXPECT_EQ(alphaAtWindow(150, 49), 29u);  // 1 above the lower half's top edge, inside the notch
    EXPECT_EQ(alphaAtWindow(100, 25), 29u);  // 1 right of the upper half's right edge
    EXPECT_EQ(alphaAtWindow(150, 60), 0u);   // the window itself
    EXPECT_EQ(alphaAtWindow(50, 25), 0u);
    EXPECT_EQ(alphaAtWindow(150, 20), 0u);   // 30 away from both edges of the notch
}

TEST(CWndShadow, AnEmptyWindowHasNoImage) {
    // A zero width gives an image with no width and no pixels.
    const ShadowImage image = CWndShadow().Render(0, 405);
    EXPECT_EQ(image.width, 0);
    EXPECT_TRUE(image.pixels.empty());
}
