/*
 * Checks where ProgressGeometry places the ripple and icon for a 311 by 311 icon, and checks that
 * Blend mixes colours channel by channel with truncation.
 */
#include "ui/anim/ProgressGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ui/anim/Blend.h"

namespace {

TEST(ProgressGeometry, PlacesTheRippleAndIconForTheShippedIcon) {
    const ProgressGeometry geometry(311, 311);
    EXPECT_EQ(geometry.cx, 311);
    EXPECT_EQ(geometry.cy, 355);
    EXPECT_EQ(geometry.maxRadius, 471);
    EXPECT_EQ(geometry.ix, 156);
    EXPECT_EQ(geometry.iy, 24);
    EXPECT_EQ(geometry.iconReach, 365);
    // Distance is the Euclidean distance from (cx, cy). At the centre itself it is zero.
    EXPECT_DOUBLE_EQ(geometry.Distance(311, 355), 0.0);
    EXPECT_DOUBLE_EQ(geometry.Distance(0, 0), std::sqrt(311.0 * 311.0 + 355.0 * 355.0));
    // This point is 310 right of the centre and 49 below it.
    EXPECT_DOUBLE_EQ(geometry.Distance(621, 404), std::sqrt(310.0 * 310.0 + 49.0 * 49.0));
}

TEST(Blend, MixesEachChannelAndRoundsDown) {
    struct Case {
        std::uint32_t a;
        std::uint32_t b;
        double f;
        std::uint32_t expected;
    };
    // f weights the first colour and 1 - f weights the second, so 1.0 returns a and 0.0 returns b.
    const Case cases[] = {
        {0x123456, 0xABCDEF, 1.0, 0x123456},
        {0x123456, 0xABCDEF, 0.0, 0xABCDEF},
        {0xFF00FF, 0x000000, 0.5, 0x7F007F},  // 127.5 rounds down
        {0xFFFFFF, 0x999999, 0.95, 0xF9F9F9},  // 0.05·153 + 0.95·255 = 249.9
        {0xFFFFFFFF, 0xFF000000, 1.0, 0xFFFFFF},  // the unused top byte is dropped
    };
    for (const Case& c : cases) {
        // The case's inputs are printed in hex, so a failing row can be identified.
        EXPECT_EQ(Blend(c.a, c.b, c.f), c.expected) << std::hex << c.a << " " << c.b << " " << c.f;
    }
}

}  // namespace
