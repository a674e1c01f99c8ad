// A window whose largest size does not fit the screen (GDK_SCALE=2 on a
// 1024-line screen, the options panel open) is shown smaller, stays inside
// the work area, and still takes clicks where its controls are drawn.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <thread>

#include "support/ScopedEnv.h"
#include "ui/PngImage.h"
#include "ui/gtk/GtkTestSupport.h"
#include "ui/gtk/WindowDriver.h"
#include "ui/gtk/WindowFit.h"

namespace {

TEST(WindowFit, ScaleAndCornerByCase) {
    struct Case {
        const char* what;
        int width, height;
        GdkRectangle area;
        double scale;
    };
    const Case cases[] = {
        {"fits", 622, 580, {0, 0, 1280, 1024}, 1.0},
        {"too tall: scale 2 on 1024 lines", 622, 580, {0, 0, 640, 512}, 464.0 / 580.0},
        {"too wide", 622, 405, {0, 0, 500, 900}, 452.0 / 622.0},
        {"no work area known", 622, 580, {0, 0, 0, 0}, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(FitScale(c.width, c.height, c.area), c.scale) << c.what;
    }
    const GdkRectangle area{0, 30, 1280, 994};
    // Centred when the grown window still fits below the corner.
    GdkPoint p = CentredCorner(622, 405, 622, 580, area);
    EXPECT_EQ(p.x, 329);
    EXPECT_EQ(p.y, 30 + (994 - 405) / 2);
    // Moved up just enough for the grown window; never above the work area.
    p = CentredCorner(498, 324, 498, 464, GdkRectangle{0, 0, 640, 512});
    EXPECT_EQ(p.y, 512 - 464);
    p = CentredCorner(622, 405, 622, 2000, area);
    EXPECT_EQ(p.y, 30);
}

// A dialog that will grow to 580 lines, as the setup window does.
class GrowingDialog : public TestDialog {
public:
    using TestDialog::TestDialog;
    bool OnInitDialog(IWindowHost* window) override {
        if (window != nullptr) window->SetLargestSize(622, 580);
        return TestDialog::OnInitDialog(window);
    }
};

// Only meaningful inside the child started below.
TEST(WindowFitScaled, DISABLED_InChildTheGrownWindowStaysOnTheScreenAndTakesClicks) {
    ASSERT_EQ(gdk_window_get_scale_factor(gdk_get_default_root_window()), 2);
    GrowingDialog dialog(622, 405);
    WindowGeometry grown;
    double scale = 0;
    int commands = -1;
    RunWithDriver(dialog, [&](TestDialog& d) {
        GtkWindowHost* host = d.Host();
        host->RunOnMainThread([&] {
            scale = host->ViewScale();
            host->ResizeKeepTopLeft(622, 580);
        });
        WaitUntil([&] {
            grown = XGeometry(host);
            return grown.height > 810;
        });
        // The button, drawn at design pixels, clicked where the screen shows it.
        const double devicePerDesign = grown.width / 622.0;
        ASSERT_TRUE(ClickAt(grown.x + static_cast<int>(70 * devicePerDesign),
                            grown.y + static_cast<int>(170 * devicePerDesign)));
        WaitUntil([&] { return d.Commands(TestDialog::kButtonId) > 0; });
        commands = d.Commands(TestDialog::kButtonId);
        PixelBuffer screen;
        host->RunOnMainThread([&] { screen = ReadScreen(0, 0, 640, 512); });
        WritePng(screen, ScreenshotDir() + "/window_fit_scale2.png");
    });
    EXPECT_NEAR(scale, 0.8, 0.001);
    EXPECT_GE(grown.y, 0);
    EXPECT_LE(grown.y + grown.height, 1024) << "the window runs past the screen's bottom edge";
    EXPECT_LE(grown.x + grown.width, 1280);
    EXPECT_NEAR(grown.height, 580 * 2 * 0.8, 2);
    EXPECT_EQ(commands, 1) << "the click did not reach the button where it is drawn";
}

TEST(WindowFitScaled, GrownWindowStaysOnAScaledScreen) {
    ScopedEnv scale("GDK_SCALE", "2");
    ToolResult child = RunTool({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                                "--gtest_filter=WindowFitScaled.DISABLED_InChildTheGrownWindowStaysOnTheScreenAndTakesClicks"},
                               std::chrono::seconds(60));
    EXPECT_EQ(child.exitCode, 0) << child.output;
}

}  // namespace
