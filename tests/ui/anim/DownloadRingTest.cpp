/*
 * Checks ComposeDownloadRing, which fills a 622×405 frame with white and draws the ring icon at
 * geometry.ix/iy, taking each quarter from the full or the empty ring picture according to the
 * percent. The cases show the fill order: near bottom left of centre by 12, the lower left quarter
 * by 25, upper left by 50, upper right by 75 and lower right by 100. At 99 the pixel just right of
 * bottom centre is still empty while one 10 pixels further right is full, so the last 1 % is a
 * thin block beside the start. At 130 the checked points look as they do at 100.
 */
#include "ui/anim/DownloadRing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/anim/SyntheticArt.h"

namespace {

using namespace synthetic;

// Sample points in the ring picture's own coordinates, one well inside each
// quarter, and two on the bottom row either side of the last 1 % block.
struct Sample {
    const char* name;
    int x;
    int y;
};
constexpr Sample kLowerLeft{"lower left", 40, 270};
constexpr Sample kUpperLeft{"upper left", 40, 40};
constexpr Sample kUpperRight{"upper right", 270, 40};
constexpr Sample kLowerRight{"lower right", 270, 270};
constexpr Sample kJustRightOfBottom{"just right of bottom centre", 160, 310};
constexpr Sample kFurtherRightOfBottom{"further right of bottom centre", 170, 310};
constexpr Sample kNearBottomLeft{"near bottom, left of centre", 150, 300};

// Only the listed points are checked for each percent; the other pixels of the ring are not
// asserted.
struct RingCase {
    int percent;
    std::vector<std::pair<Sample, std::uint32_t>> expected;
};

const std::vector<RingCase> kCases = {
    {0, {{kLowerLeft, kEmptyRing}, {kUpperLeft, kEmptyRing}, {kUpperRight, kEmptyRing}, {kLowerRight, kEmptyRing}}},
    {12, {{kNearBottomLeft, kFullRing}, {kLowerLeft, kEmptyRing}, {kUpperLeft, kEmptyRing}}},
    {25, {{kLowerLeft, kFullRing}, {kUpperLeft, kEmptyRing}, {kUpperRight, kEmptyRing}, {kLowerRight, kEmptyRing}}},
    {50, {{kLowerLeft, kFullRing}, {kUpperLeft, kFullRing}, {kUpperRight, kEmptyRing}, {kLowerRight, kEmptyRing}}},
    {75, {{kLowerLeft, kFullRing}, {kUpperLeft, kFullRing}, {kUpperRight, kFullRing}, {kLowerRight, kEmptyRing}}},
    {99,
     {{kLowerLeft, kFullRing},
      {kUpperLeft, kFullRing},
      {kUpperRight, kFullRing},
      {kLowerRight, kFullRing},
      {kJustRightOfBottom, kEmptyRing},
      {kFurtherRightOfBottom, kFullRing}}},
    {100, {{kLowerLeft, kFullRing}, {kUpperLeft, kFullRing}, {kUpperRight, kFullRing}, {kLowerRight, kFullRing}}},
    {130, {{kLowerLeft, kFullRing}, {kUpperRight, kFullRing}, {kJustRightOfBottom, kFullRing}}},
};

TEST(DownloadRing, QuartersComeFromTheFullOrEmptyPictureByPercent) {
    const ProgressArt art = Art();
    const ProgressGeometry geometry = Geometry();
    for (const RingCase& ringCase : kCases) {
        PixelBuffer frame;
        ComposeDownloadRing(frame, ringCase.percent, art, geometry);
        // The size comes from ComposeDownloadRing itself, since the frame passed in starts
        // default-constructed.
        ASSERT_EQ(frame.width, 622);
        ASSERT_EQ(frame.height, 405);
        for (const auto& [sample, colour] : ringCase.expected) {
            EXPECT_EQ(frame.At(geometry.ix + sample.x, geometry.iy + sample.y), colour)
                << ringCase.percent << "% at " << sample.name;
        }
        // Outside the icon the page is white, and the icon's white corner is
        // left out of the copy.
        EXPECT_EQ(frame.At(0, 0), kWhite) << ringCase.percent;
        // The icon's white corner pixel is left out of the copy, so the page's white shows through
        // there.
        EXPECT_EQ(frame.At(geometry.ix, geometry.iy), kWhite) << ringCase.percent;
        // Only the low 24 bits are compared, so the top byte the copied pixel carries does not
        // matter.
        EXPECT_EQ(frame.At(geometry.ix + 310, geometry.iy + 310) & 0xFFFFFFu, kWhite) << ringCase.percent;
    }
}

// Each frame is compared with the one before it; a pixel counts as lost only if it was exactly
// kFullRing and no longer is.
TEST(DownloadRing, FillsMonotonicallyAsThePercentGrows) {
    // Every pixel that shows the full ring at one percent still shows it at the next.
    const ProgressArt art = Art();
    const ProgressGeometry geometry = Geometry();
    PixelBuffer previous;
    ComposeDownloadRing(previous, 0, art, geometry);
    for (int percent = 1; percent <= 100; ++percent) {
        PixelBuffer frame;
        ComposeDownloadRing(frame, percent, art, geometry);
        int lost = 0;
        for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
            if (previous.pixels[i] == kFullRing && frame.pixels[i] != kFullRing) {
                ++lost;
            }
        }
        EXPECT_EQ(lost, 0) << "percent " << percent;
        previous = frame;
    }
}

// With no pictures loaded and geometry at 0,0, every pixel must stay white at every percent tried.
TEST(DownloadRing, MissingPicturesLeaveAWhitePage) {
    const ProgressArt art;  // nothing loaded
    const ProgressGeometry geometry(0, 0);
    for (int percent : {0, 30, 60, 90, 100}) {
        PixelBuffer frame;
        ComposeDownloadRing(frame, percent, art, geometry);
        for (std::uint32_t pixel : frame.pixels) {
            ASSERT_EQ(pixel, kWhite) << percent;
        }
    }
}

}  // namespace
