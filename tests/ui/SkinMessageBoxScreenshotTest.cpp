#include <gtest/gtest.h>

#include <filesystem>

#include "app/i18n/UITexts.h"
#include "support/SandboxHome.h"
#include "support/ui/HeadlessWindowHost.h"
#include "ui/PngImage.h"
#include "ui/PixelProbe.h"
#include "ui/SkinMessageBox.h"

namespace {

// Where the pictures go for people to look at: the screenshots folder of the
// build folder that holds this test program.
std::string ScreenshotPath(const std::string& name) {
    std::error_code error;
    std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    while (!dir.empty() && dir != dir.root_path() && !std::filesystem::exists(dir / "CMakeCache.txt")) {
        dir = dir.parent_path();
    }
    dir /= "screenshots";
    std::filesystem::create_directories(dir, error);
    return (dir / name).string();
}

}  // namespace

TEST(SkinMessageBoxScreenshot, EnglishAndChineseBoxesAreWritten) {
    SandboxHome home;  // no developer configuration may pick another language
    struct Case {
        const char* file;
        std::uint16_t langId;
        int messageId;
        int scale;  // of the screen: 2 composes the box for twice the pixels
    };
    const Case cases[] = {
        {"msgbox_en.png", 0x0409, 33, 1},
        {"msgbox_en_path.png", 0x0409, 31, 1},
        {"msgbox_zh.png", 0x0804, 33, 1},
        {"msgbox_zh_path.png", 0x0804, 31, 1},
        {"msgbox_en_scale2.png", 0x0409, 33, 2},
        {"msgbox_zh_scale2.png", 0x0804, 33, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        UITexts texts;
        texts.SelectLanguage(std::string("Mirvak Serac Studio"), c.langId);
        HeadlessWindowHost host;
        host.SetDeviceScale(c.scale);
        SkinMessageBox box("Mirvak Serac Studio", texts.GetUIText(c.messageId), texts.GetUIText(11));
        host.Open(box);
        const auto frame = box.ComposeFrame();
        box.Finish();
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(frame->scale, c.scale);
        ASSERT_EQ(frame->width, 420 * c.scale);
        // The message wraps within its area and is not empty (sizes in the
        // frame's own pixels from here on).
        PixelBuffer message = PixelBuffer::ForDesign(316, 120, c.scale);
        Canvas(message).CopyImage(*frame, 72, 36, 316, 120, 0, 0);
        const CommonRect text = InkBox(message, 0xFFFFFF);
        EXPECT_GT(text.Height(), 10 * c.scale);
        // The warning icon stands beside the text block, level with its middle.
        PixelBuffer icon = PixelBuffer::ForDesign(30, 120, c.scale);
        Canvas(icon).CopyImage(*frame, 32, 36, 30, 120, 0, 0);
        const CommonRect triangle = InkBox(icon, 0xFFFFFF);
        ASSERT_GT(triangle.Height(), 20 * c.scale) << "no warning icon";
        const double textMiddle = (text.Top() + text.Bottom()) / 2.0;
        const double iconMiddle = (triangle.Top() + triangle.Bottom()) / 2.0;
        EXPECT_NEAR(iconMiddle, textMiddle, 2.5 * c.scale) << "icon " << triangle.Top() << ".." << triangle.Bottom()
                                                           << ", text " << text.Top() << ".." << text.Bottom();
        const std::string path = ScreenshotPath(c.file);
        ASSERT_TRUE(WritePng(*frame, path));
        EXPECT_TRUE(std::filesystem::exists(path));
    }
}

TEST(SkinMessageBoxScreenshot, TheFocusRingOnTheButtonAndOnTheCloseGlyphIsWritten) {
    for (const int scale : {1, 2}) {
        HeadlessWindowHost host;
        host.SetDeviceScale(scale);
        SkinMessageBox box("Mirvak Serac Studio", "The installation path is invalid.", "OK");
        host.Open(box);
        for (const std::string name : {"msgbox_focus_button", "msgbox_focus_close"}) {
            host.PressKey(VK_TAB);  // the first shows the ring on the button, the second moves it
            const auto frame = box.ComposeFrame();
            ASSERT_NE(frame, nullptr);
            const std::string suffix = scale == 1 ? ".png" : "_scale2.png";
            ASSERT_TRUE(WritePng(*frame, ScreenshotPath(name + suffix)));
        }
        box.Finish();
    }
}
