// A screen with a scale factor above 1 (GDK_SCALE): the window is as large
// as on a plain screen in logical pixels, twice as many device pixels, and the
// frames are stretched to fill it instead of sitting small in its corner;
// frames composed at the screen's scale are shown pixel for pixel.
// GDK reads the scale once at start-up, so the check runs in a child process
// of this program started with GDK_SCALE=2 on the same display.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include "support/ScopedEnv.h"
#include "ui/gtk/GtkTestSupport.h"
#include "ui/gtk/WindowDriver.h"

namespace {

// Only meaningful inside the child started below.
TEST(ScaledScreen, DISABLED_InChildFramesFillTheWindow) {
    ASSERT_EQ(gdk_window_get_scale_factor(gdk_get_default_root_window()), 2);
    TestDialog dialog(420, 210);
    WindowGeometry device;
    PixelBuffer screen;
    int dpi = 0;
    RunWithDriver(dialog, [&](TestDialog& d) {
        GtkWindowHost* host = d.Host();
        device = XGeometry(host);
        host->RunOnMainThread([&] { dpi = host->GetDpi(); });
        // Left half red, right half green, in design pixels.
        auto frame = std::make_shared<PixelBuffer>(420, 210, 0x00C03030);
        for (int y = 0; y < 210; ++y) {
            for (int x = 210; x < 420; ++x) {
                frame->At(x, y) = 0x0030C040;
            }
        }
        host->PresentFrame(frame);
        WaitUntil([&] {
            host->RunOnMainThread([&] {
                // Logical coordinates in, device pixels out.
                screen = ReadScreen(device.x / 2, device.y / 2, 420, 210);
            });
            return screen.width == 840 && screen.At(839, 419) == 0x0030C040u;
        });
    });
    EXPECT_EQ(dpi, 96);
    EXPECT_EQ(device.width, 840);
    EXPECT_EQ(device.height, 420);
    ASSERT_EQ(screen.width, 840);
    ASSERT_EQ(screen.height, 420);
    // Design pixel 209 covers device pixels 418 and 419; 210 starts at 420.
    EXPECT_EQ(screen.At(0, 0), 0x00C03030u);
    EXPECT_EQ(screen.At(419, 200), 0x00C03030u);
    EXPECT_EQ(screen.At(420, 200), 0x0030C040u);
    EXPECT_EQ(screen.At(839, 419), 0x0030C040u);
}

// Only meaningful inside the child started below.
TEST(ScaledScreen, DISABLED_InChildFramesOfTheScreensScaleKeepEveryPixel) {
    TestDialog dialog(420, 210);
    WindowGeometry device;
    PixelBuffer screen;
    int deviceScale = 0;
    RunWithDriver(dialog, [&](TestDialog& d) {
        GtkWindowHost* host = d.Host();
        device = XGeometry(host);
        deviceScale = host->DeviceScale();
        // A checkerboard of single screen pixels: any resampling smears it.
        auto frame = std::make_shared<PixelBuffer>(PixelBuffer::ForDesign(420, 210, 2, 0));
        for (int y = 0; y < frame->height; ++y) {
            for (int x = 0; x < frame->width; ++x) {
                frame->At(x, y) = (x + y) % 2 == 0 ? 0x00102030u : 0x00E0D0C0u;
            }
        }
        host->PresentFrame(frame);
        WaitUntil([&] {
            host->RunOnMainThread([&] { screen = ReadScreen(device.x / 2, device.y / 2, 420, 210); });
            return screen.width == 840 && (screen.At(839, 419) & 0xFFFFFFu) == 0x00102030u;
        });
    });
    EXPECT_EQ(deviceScale, 2);
    ASSERT_EQ(screen.width, 840);
    ASSERT_EQ(screen.height, 420);
    int wrong = 0;
    for (int y = 0; y < 420; ++y) {
        for (int x = 0; x < 840; ++x) {
            const std::uint32_t expected = (x + y) % 2 == 0 ? 0x00102030u : 0x00E0D0C0u;
            wrong += (screen.At(x, y) & 0xFFFFFFu) != expected ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(ScaledScreen, FramesOfTheScreensScaleKeepEveryPixel) {
    ScopedEnv scale("GDK_SCALE", "2");
    ToolResult child = RunTool({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                                "--gtest_filter=ScaledScreen.DISABLED_InChildFramesOfTheScreensScaleKeepEveryPixel"},
                               std::chrono::seconds(60));
    EXPECT_EQ(child.exitCode, 0) << child.output;
}

TEST(ScaledScreen, FramesAreStretchedByTheScaleFactor) {
    ScopedEnv scale("GDK_SCALE", "2");
    ToolResult child = RunTool({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                                "--gtest_filter=ScaledScreen.DISABLED_InChildFramesFillTheWindow"},
                               std::chrono::seconds(60));
    EXPECT_EQ(child.exitCode, 0) << child.output;
}

}  // namespace
