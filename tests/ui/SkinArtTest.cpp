// The rendered skin pictures as the windows load them: their sizes, the
// colours they must blend into, and the key colours the composers skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ResourceTable.h"
#include "ui/BMData.h"
#include "ui/PngImage.h"

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kMascotKey = 0x42237E;      // around the mascot
constexpr std::uint32_t kFooterBand = 0xF7FBFD;     // footer band and message box footer
constexpr std::uint32_t kOptionsPanel = 0xFCFEFF;   // page below the fold, options open
constexpr std::uint32_t kTitleBand = 0x4A47B5;      // message box title band

std::uint32_t Rgb(const PixelBuffer& b, int x, int y) { return b.At(x, y) & 0xFFFFFFu; }

std::string Hex(std::uint32_t pixel) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", pixel & 0xFFFFFFu);
    return text;
}

BMData LoadOrFail(int id) {
    BMData picture;
    EXPECT_TRUE(picture.Load(id)) << "picture " << id;
    return picture;
}

// Every picture with its size and the ground it is drawn on: the four corners
// carry that ground colour exactly, so a picture blends into the page behind
// it, and the key colours hold where the composers skip them. A ground of
// kNoGround means the picture fills its rectangle edge to edge.
constexpr std::uint32_t kNoGround = 0xFF000000u;
struct PictureCase {
    int id;
    int width;
    int height;
    std::uint32_t ground;
};
const PictureCase kPictures[] = {
    {132, 311, 311, kWhite},        {133, 255, 255, kMascotKey},   {182, 311, 311, kWhite},
    {183, 311, 311, kWhite},        {184, 311, 311, kWhite},       {190, 311, 311, kWhite},
    {185, 622, 405, kNoGround},     {187, 197, 44, kWhite},        {138, 197, 44, kWhite},
    {188, 197, 44, kNoGround},      {139, 197, 44, kNoGround},     {140, 17, 21, kWhite},
    {142, 17, 21, kNoGround},       {143, 17, 21, kNoGround},      {144, 17, 21, kWhite},
    {146, 17, 21, kNoGround},       {147, 17, 21, kNoGround},      {148, 17, 21, kNoGround},
    {149, 17, 21, kNoGround},       {150, 17, 21, kNoGround},      {151, 17, 21, kNoGround},
    {157, 14, 14, kOptionsPanel},   {158, 14, 14, kOptionsPanel},  {159, 14, 14, kOptionsPanel},
    {160, 14, 14, kOptionsPanel},   {165, 13, 7, kFooterBand},     {166, 13, 7, kFooterBand},
    {167, 13, 7, kFooterBand},      {168, 13, 7, kFooterBand},     {169, 26, 26, kOptionsPanel},
    {170, 26, 26, kOptionsPanel},   {171, 26, 26, kOptionsPanel},  {174, 100, 32, kFooterBand},
    {176, 100, 32, kFooterBand},    {177, 100, 32, kFooterBand},   {175, 30, 30, kWhite},
    {178, 17, 21, kNoGround},       {179, 17, 21, kTitleBand},     {180, 17, 21, kNoGround},
};

// Pixels of the four corners that differ from the expected ground.
std::vector<std::string> OffGroundCorners(const PixelBuffer& b, std::uint32_t ground) {
    std::vector<std::string> off;
    const int xs[] = {0, b.width - 1};
    const int ys[] = {0, b.height - 1};
    for (int y : ys) {
        for (int x : xs) {
            if (Rgb(b, x, y) != ground) {
                off.push_back("(" + std::to_string(x) + "," + std::to_string(y) + ")=" + Hex(Rgb(b, x, y)));
            }
        }
    }
    return off;
}

}  // namespace

TEST(SkinArt, EveryPictureHasItsSizeAndSitsOnItsGround) {
    for (const PictureCase& c : kPictures) {
        SCOPED_TRACE("picture " + std::to_string(c.id));
        BMData picture = LoadOrFail(c.id);
        EXPECT_EQ(picture.Width(), c.width);
        EXPECT_EQ(picture.Height(), c.height);
        if (c.ground != kNoGround && picture.Width() > 0) {
            EXPECT_EQ(OffGroundCorners(picture.Pixels(), c.ground), std::vector<std::string>{})
                << "ground " << Hex(c.ground);
        }
    }
}

TEST(SkinArt, EveryPictureComesWithItsRenderingAtTwiceTheSize) {
    // Frames for a screen with a scale factor of 2 are composed from these;
    // they are the same drawing, so they sit on the same ground.
    for (const PictureCase& c : kPictures) {
        SCOPED_TRACE("picture " + std::to_string(c.id));
        BMData picture = LoadOrFail(c.id);
        const std::shared_ptr<const PixelBuffer>& twice = picture.Pixels().twice;
        ASSERT_NE(twice, nullptr);
        EXPECT_EQ(twice->scale, 2);
        EXPECT_EQ(twice->width, 2 * c.width);
        EXPECT_EQ(twice->height, 2 * c.height);
        if (c.ground != kNoGround) {
            EXPECT_EQ(OffGroundCorners(*twice, c.ground), std::vector<std::string>{}) << "ground " << Hex(c.ground);
        }
        // The same picture: shrunk back by averaging, it stays close to the
        // plain rendering (a wrong file would be far off).
        double difference = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                for (int shift = 0; shift <= 16; shift += 8) {
                    int sum = 0;
                    for (int dy = 0; dy < 2; ++dy) {
                        for (int dx = 0; dx < 2; ++dx) sum += (twice->At(2 * x + dx, 2 * y + dy) >> shift) & 0xFF;
                    }
                    difference += std::abs(sum / 4.0 - ((picture.Pixels().At(x, y) >> shift) & 0xFF));
                }
            }
        }
        EXPECT_LT(difference / (3.0 * c.width * c.height), 12.0) << "mean channel difference";
    }
}

TEST(SkinArt, ProfileImagesAreTheTitleImages) {
    const int pairs[][2] = {{138, 187}, {139, 188}};
    for (const auto& pair : pairs) {
        SCOPED_TRACE("picture " + std::to_string(pair[0]));
        BMData a = LoadOrFail(pair[0]);
        BMData b = LoadOrFail(pair[1]);
        EXPECT_TRUE(a.Pixels().pixels == b.Pixels().pixels);
    }
}

// The finish page's window glyphs at rest sit on the finish background where
// they are drawn: close at (600, 0), minimize at (580, 0).
TEST(SkinArt, DarkGlyphsBlendIntoTheFinishBackground) {
    BMData background = LoadOrFail(185);
    ASSERT_EQ(background.Width(), 622);
    const struct {
        int id;
        int left;
    } glyphs[] = {{148, 600}, {149, 580}};
    for (const auto& g : glyphs) {
        SCOPED_TRACE("picture " + std::to_string(g.id));
        BMData glyph = LoadOrFail(g.id);
        ASSERT_EQ(glyph.Width(), 17);
        const int corners[][2] = {{0, 0}, {16, 0}, {0, 20}, {16, 20}};
        for (const auto& p : corners) {
            EXPECT_EQ(Hex(Rgb(glyph.Pixels(), p[0], p[1])), Hex(Rgb(background.Pixels(), g.left + p[0], p[1])))
                << "at (" << p[0] << "," << p[1] << ")";
        }
    }
}

// The download ring copies pieces of the full ring over the empty one, so the
// two may differ only on the ring itself; anything else would jump as the
// ring fills. And the full ring must really differ all the way round.
TEST(SkinArt, FullAndEmptyRingDifferOnlyOnTheRing) {
    BMData empty = LoadOrFail(190);
    BMData full = LoadOrFail(183);
    ASSERT_EQ(empty.Width(), 311);
    ASSERT_EQ(full.Width(), 311);
    const double centre = 155.5;
    const double inner = 138.0;  // the ring lies between these radii
    int outside = 0;
    std::string firstOutside;
    int ringByQuarter[4] = {0, 0, 0, 0};
    for (int y = 0; y < 311; ++y) {
        for (int x = 0; x < 311; ++x) {
            if (Rgb(empty.Pixels(), x, y) == Rgb(full.Pixels(), x, y)) {
                continue;
            }
            const double r = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
            if (r < inner) {
                if (outside++ == 0) {
                    firstOutside = "(" + std::to_string(x) + "," + std::to_string(y) + ")";
                }
            } else {
                ringByQuarter[(x < 156 ? 0 : 1) + (y < 155 ? 0 : 2)]++;
            }
        }
    }
    EXPECT_EQ(outside, 0) << "first at " << firstOutside;
    for (int q = 0; q < 4; ++q) {
        EXPECT_GT(ringByQuarter[q], 1000) << "quarter " << q;
    }
}

// The installing animation copies the icon skipping white over grey ripples:
// white may only surround the mark, never lie inside it, or the ripples would
// show through. The mark also stays centred where the ring pictures have it.
TEST(SkinArt, InstallingIconHasWhiteOnlyAroundTheMark) {
    BMData icon = LoadOrFail(132);
    ASSERT_EQ(icon.Width(), 311);
    const PixelBuffer& b = icon.Pixels();
    // Flood the white from the border; any white pixel left unreached is a hole.
    std::vector<char> reached(b.pixels.size(), 0);
    std::vector<int> stack;
    auto push = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= b.width || y >= b.height) return;
        const std::size_t i = static_cast<std::size_t>(y) * b.width + x;
        if (!reached[i] && Rgb(b, x, y) == kWhite) {
            reached[i] = 1;
            stack.push_back(static_cast<int>(i));
        }
    };
    for (int i = 0; i < b.width; ++i) {
        push(i, 0);
        push(i, b.height - 1);
        push(0, i);
        push(b.width - 1, i);
    }
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        const int x = i % b.width, y = i / b.width;
        push(x + 1, y);
        push(x - 1, y);
        push(x, y + 1);
        push(x, y - 1);
    }
    int holes = 0;
    int left = b.width, right = -1, top = b.height, bottom = -1;
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            const bool white = Rgb(b, x, y) == kWhite;
            if (white && !reached[static_cast<std::size_t>(y) * b.width + x]) {
                ++holes;
            }
            if (!white) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    EXPECT_EQ(holes, 0);
    ASSERT_GE(right, left);
    EXPECT_NEAR((left + right) / 2.0, 155.0, 1.0);
    EXPECT_NEAR((top + bottom) / 2.0, 155.0, 1.0);
    EXPECT_GT(right - left, 120) << "the mark is drawn at a useful size";
}

// The mark is one drawing at one place in every picture that shows it: the
// download, installing and finish pictures hand over to each other while the
// window stays put, so the mark's inside must match pixel for pixel (its
// anti-aliased rim may differ with the ground). The finish background is a
// whole window; the others are drawn at the icon position (156, 24).
TEST(SkinArt, TheMarkStaysPutFromPictureToPicture) {
    BMData icon = LoadOrFail(132);
    ASSERT_EQ(icon.Width(), 311);
    const PixelBuffer& b = icon.Pixels();
    // The mark's inside: pixels whose whole 5 x 5 neighbourhood is off white.
    std::vector<std::pair<int, int>> inside;
    for (int y = 2; y < b.height - 2; ++y) {
        for (int x = 2; x < b.width - 2; ++x) {
            bool solid = true;
            for (int dy = -2; dy <= 2 && solid; ++dy) {
                for (int dx = -2; dx <= 2 && solid; ++dx) {
                    solid = Rgb(b, x + dx, y + dy) != kWhite;
                }
            }
            if (solid) {
                inside.emplace_back(x, y);
            }
        }
    }
    ASSERT_GT(inside.size(), 10000u);
    const struct {
        int id;
        int dx, dy;
    } others[] = {{190, 0, 0}, {183, 0, 0}, {184, 0, 0}, {185, 156, 24}};
    for (const auto& o : others) {
        SCOPED_TRACE("picture " + std::to_string(o.id));
        BMData other = LoadOrFail(o.id);
        ASSERT_GE(other.Width(), 311 + o.dx);
        ASSERT_GE(other.Height(), 311 + o.dy);
        int differing = 0;
        std::string first;
        for (const auto& [x, y] : inside) {
            if (Rgb(other.Pixels(), x + o.dx, y + o.dy) != Rgb(b, x, y) && differing++ == 0) {
                first = "(" + std::to_string(x) + "," + std::to_string(y) + ")";
            }
        }
        EXPECT_EQ(differing, 0) << "first at " << first;
    }
}

// Text drawn across pictures: the retry page's dark message over the faded
// icon (rows 80 to 159 of the picture), the white unpack percent over the
// finish background (261..360 x 325..384). Each must keep its contrast.
TEST(SkinArt, PicturesUnderTextKeepTheirContrast) {
    auto luma = [](std::uint32_t p) {
        return 0.299 * ((p >> 16) & 0xFF) + 0.587 * ((p >> 8) & 0xFF) + 0.114 * (p & 0xFF);
    };
    const struct {
        int id;
        int left, top, right, bottom;
        bool light;  // the picture must stay light (else dark) under the text
    } areas[] = {{182, 0, 80, 311, 160, true}, {185, 261, 325, 361, 385, false}};
    for (const auto& a : areas) {
        SCOPED_TRACE("picture " + std::to_string(a.id));
        BMData picture = LoadOrFail(a.id);
        ASSERT_GE(picture.Width(), a.right);
        ASSERT_GE(picture.Height(), a.bottom);
        double extreme = a.light ? 255.0 : 0.0;
        for (int y = a.top; y < a.bottom; ++y) {
            for (int x = a.left; x < a.right; ++x) {
                const double l = luma(Rgb(picture.Pixels(), x, y));
                extreme = a.light ? std::min(extreme, l) : std::max(extreme, l);
            }
        }
        if (a.light) {
            EXPECT_GE(extreme, 190.0) << "darkest pixel under the dark text";
        } else {
            EXPECT_LE(extreme, 90.0) << "lightest pixel under the white text";
        }
    }
}

TEST(SkinArt, WindowIconIsASquarePng) {
    const platform::ResourceEntry* entry = platform::FindResourceEntry("icon", 107);
    ASSERT_NE(entry, nullptr);
    PixelBuffer icon;
    ASSERT_TRUE(DecodePng(entry->data, entry->size, icon));
    EXPECT_EQ(icon.width, 256);
    EXPECT_EQ(icon.height, 256);
}
