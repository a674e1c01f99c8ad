/*
 * Tests InstallingAnimator, whose state carries from one frame to the next: a displayed radius
 * that moves toward a target set by the per-mille unpack progress, a list of waves started from
 * the passed time, and a 1024-entry grey ring colour table rebuilt each installing frame.
 * ComposeDownloadingFrame draws the icon on white and resets the radius to 0, and
 * ComposeInstalledFrame draws the mascot on purple. Because of the carried state, the order and
 * number of calls in each test decide what it sees.
 */
#include "ui/anim/InstallingAnimator.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "ui/anim/Blend.h"
#include "ui/anim/SyntheticArt.h"

namespace {

using namespace synthetic;

// Members are built in declaration order, so art and geometry exist before the animator is made
// from them.
class InstallingAnimatorTest : public ::testing::Test {
protected:
    ProgressArt art = Art();
    ProgressGeometry geometry = Geometry();
    InstallingAnimator animator{art, geometry};
    PixelBuffer frame;

    // Repeats one call count times; since the radius moves a step per call, count decides the
    // radius reached.
    void Frames(int count, int perMille, std::uint32_t nowMs = 0) {
        for (int i = 0; i < count; ++i) {
            animator.ComposeInstallingFrame(frame, perMille, nowMs);
        }
    }
};

// Equal channels and a zero top byte.
bool IsGrey(std::uint32_t pixel) {
    const std::uint32_t r = (pixel >> 16) & 0xFF;
    const std::uint32_t g = (pixel >> 8) & 0xFF;
    const std::uint32_t b = pixel & 0xFF;
    return r == g && g == b && (pixel >> 24) == 0;
}

// The three points lie on 15 + 0.456 × perMille: 0 gives 15, 500 gives 243, 1000 gives 471.
TEST_F(InstallingAnimatorTest, TargetRadiusFollowsTheUnpackProgress) {
    EXPECT_EQ(animator.TargetRadius(0), 15);
    EXPECT_EQ(animator.TargetRadius(500), 243);
    EXPECT_EQ(animator.TargetRadius(1000), 471);
}

// The target here is 243, yet after 20 frames the radius is only 20, showing a one-pixel step per
// frame; the next frame's target of 15 is below 20 and is taken at once.
TEST_F(InstallingAnimatorTest, RadiusGrowsOnePixelPerFrameAndFallsBackAtOnce) {
    for (int expected = 1; expected <= 20; ++expected) {
        animator.ComposeInstallingFrame(frame, 500, 0);
        ASSERT_EQ(animator.DisplayedRadius(), expected);
    }
    animator.ComposeInstallingFrame(frame, 0, 0);
    EXPECT_EQ(animator.DisplayedRadius(), 15) << "a smaller target is taken at once";
    Frames(10, 0);
    EXPECT_EQ(animator.DisplayedRadius(), 15) << "and held there";

    animator.ComposeDownloadingFrame(frame);
    EXPECT_EQ(animator.DisplayedRadius(), 0);
    animator.ComposeInstallingFrame(frame, 1000, 0);
    EXPECT_EQ(animator.DisplayedRadius(), 1) << "a new installation grows from nothing";
}

// A new wave starts only once more than 699 ms have passed since the last one. Radius grows about
// 0.178 px per ms: 534 at 3000, 712 at 4000, 889 at 4999. Strength is 0.05 at 3000 and falls in a
// straight line to 0 at 5000: 0.025 at 4000, 0.000025 at 4999.
TEST_F(InstallingAnimatorTest, WavesStartEvery700MsSpreadFadeAndEndAt5000Ms) {
    animator.ComposeInstallingFrame(frame, 0, 10000);
    ASSERT_EQ(animator.Waves().size(), 1u);
    animator.ComposeInstallingFrame(frame, 0, 10699);
    EXPECT_EQ(animator.Waves().size(), 1u) << "699 ms is not yet more than 699";
    animator.ComposeInstallingFrame(frame, 0, 10700);
    EXPECT_EQ(animator.Waves().size(), 2u);

    struct Age {
        std::uint32_t ms;
        int radius;
        float strength;
    };
    // Full strength until 2000 ms before the end, then a straight fade.
    const Age ages[] = {{3000, 534, 0.05f}, {4000, 712, 0.025f}, {4999, 889, 0.000025f}};
    for (const Age& age : ages) {
        animator.ComposeInstallingFrame(frame, 0, 10000 + age.ms);
        const Wave& oldest = animator.Waves().front();
        EXPECT_EQ(oldest.startMs, 10000u);
        EXPECT_EQ(oldest.radius, age.radius) << age.ms;
        EXPECT_FLOAT_EQ(oldest.strength, age.strength) << age.ms;
    }
    animator.ComposeInstallingFrame(frame, 0, 15000);
    EXPECT_NE(animator.Waves().front().startMs, 10000u) << "removed at 5000 ms";
    // A wave lives 5000 ms and starts at most every 700 ms, so no more than 8 can be alive at
    // once.
    EXPECT_LE(animator.Waves().size(), 8u);
}

// Samples every 37 ms over 12 seconds; the low byte must never decrease with the index, so entries
// nearer the centre are the same or darker.
TEST_F(InstallingAnimatorTest, EveryRingColourIsAGreyDarkeningInwards) {
    for (std::uint32_t now = 0; now < 12000; now += 37) {
        animator.ComposeInstallingFrame(frame, 0, now);
        const auto& colours = animator.RingColours();
        ASSERT_EQ(colours.size(), 1024u);
        for (std::size_t i = 0; i < colours.size(); ++i) {
            ASSERT_TRUE(IsGrey(colours[i])) << "t " << now << " entry " << i << std::hex << " " << colours[i];
            if (i > 0) {
                ASSERT_LE(colours[i - 1] & 0xFF, colours[i] & 0xFF) << "t " << now << " entry " << i;
            }
        }
    }
    // Once waves have spread, the ground near the centre is visibly grey.
    EXPECT_LT(animator.RingColours()[100] & 0xFF, 0xF0u);
    EXPECT_EQ(animator.RingColours()[1023], kWhite);
}

TEST_F(InstallingAnimatorTest, IconShowsUntilTheCircleReachesIt) {
    Frames(1, 0);
    const int iconX = geometry.ix + 150;
    const int iconY = geometry.iy + 150;
    EXPECT_EQ(frame.At(iconX, iconY), kInstallIcon);
    EXPECT_NE(frame.At(geometry.ix, geometry.iy), kInstallIcon) << "the icon's white corner is left out";
    // After one frame the radius is 1, which already darkens the ripple centre.
    EXPECT_EQ(frame.At(geometry.cx, geometry.cy), kDark) << "the circle starts at the ripple centre";

    // The icon's farthest pixels from the ripple centre, next to its top-left
    // corner, are 365 away: they show the icon until the radius reaches Ri.
    const int cornerX = geometry.ix + 1;
    // ix+1 rather than ix, because the corner pixel at ix,iy is left out as white.
    const int cornerY = geometry.iy;
    // The radius was 1 after the first frame; 363 more frames take it to 364, one below the
    // corner's distance.
    Frames(363, 1000);
    ASSERT_EQ(animator.DisplayedRadius(), 364);
    EXPECT_EQ(frame.At(cornerX, cornerY), kInstallIcon);
    Frames(1, 1000);
    ASSERT_EQ(animator.DisplayedRadius(), 365);
    EXPECT_TRUE(IsGrey(frame.At(cornerX, cornerY))) << "r = Ri: the icon is no longer drawn";
}

// 500 frames are more than enough for the radius to stop at its target of 471. Pixels nearer than
// 470 are the dark ground, those at 470 blend the table entry 470 with dark by the fraction of
// their distance, and those farther show the table entry at their whole distance.
TEST_F(InstallingAnimatorTest, FullProgressRevealsAllButTheTopCornerPixels) {
    Frames(500, 1000, 20000);
    ASSERT_EQ(animator.DisplayedRadius(), 471);
    std::set<std::pair<int, int>> unrevealed;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const double d = geometry.Distance(x, y);
            const int k = static_cast<int>(d);
            const std::uint32_t pixel = frame.At(x, y);
            if (k < 470) {
                ASSERT_EQ(pixel, kDark) << x << "," << y;
            } else if (k == 470) {
                // The anti-aliased edge: the ring's grey mixed with the dark ground.
                const std::uint32_t ground = animator.RingColours()[470];
                ASSERT_EQ(pixel, Blend(ground, kDark, d - k)) << x << "," << y;
            } else {
                ASSERT_EQ(pixel, animator.RingColours()[k]) << x << "," << y;
                unrevealed.insert({x, y});
            }
        }
    }
    // Only the pixels farther than 471 from the ripple centre stay out: three at
    // the top-left corner and one at the top-right.
    const std::set<std::pair<int, int>> corners = {{0, 0}, {1, 0}, {0, 1}, {621, 0}};
    EXPECT_EQ(unrevealed, corners);
}

TEST_F(InstallingAnimatorTest, InstalledFrameShowsTheMascotRightOfTheIconOnPurple) {
    // Pre-filled with green so any pixel the call leaves unwritten would show.
    frame = PixelBuffer(622, 405, 0x00FF00);
    animator.ComposeInstalledFrame(frame);
    const int mx = geometry.ix + 50;
    const int my = geometry.iy;
    EXPECT_EQ(frame.At(mx, my), kMascot);
    EXPECT_EQ(frame.At(mx + 99, my + 149), kMascot);
    EXPECT_EQ(frame.At(mx - 1, my), kPurple);
    EXPECT_EQ(frame.At(mx, my - 1), kPurple);
    // The key-coloured half is left out: the fill shows, without the
    // picture's top byte.
    EXPECT_EQ(frame.At(mx + 150, my + 50), kPurple);
    EXPECT_EQ(frame.At(0, 0), kPurple);
    EXPECT_EQ(frame.At(621, 404), kPurple);
}

TEST_F(InstallingAnimatorTest, DownloadingFrameIsTheIconOnWhite) {
    // Green again, to prove the whole page is written white.
    frame = PixelBuffer(622, 405, 0x00FF00);
    animator.ComposeDownloadingFrame(frame);
    EXPECT_EQ(frame.At(geometry.ix + 150, geometry.iy + 150), kEmptyRing);
    EXPECT_EQ(frame.At(geometry.ix, geometry.iy), kWhite);
    EXPECT_EQ(frame.At(0, 404), kWhite);
}

// With no pictures, every compose call must still work and fill its page: purple for the installed
// frame, white for the downloading frame.
TEST(InstallingAnimatorNoArt, MissingPicturesAreSkipped) {
    const ProgressArt art;
    const ProgressGeometry geometry(0, 0);
    InstallingAnimator animator(art, geometry);
    PixelBuffer frame;
    for (int i = 0; i < 30; ++i) {
        animator.ComposeInstallingFrame(frame, 1000, static_cast<std::uint32_t>(i * 40));
    }
    animator.ComposeInstalledFrame(frame);
    EXPECT_EQ(frame.At(311, 200), kPurple);
    animator.ComposeDownloadingFrame(frame);
    EXPECT_EQ(frame.At(311, 200), kWhite);
}

}  // namespace
