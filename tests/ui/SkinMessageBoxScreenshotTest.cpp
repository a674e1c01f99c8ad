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
    };
    const Case cases[] = {
        {"msgbox_en.png", 0x0409, 33},
        {"msgbox_en_path.png", 0x0409, 31},
        {"msgbox_zh.png", 0x0804, 33},
        {"msgbox_zh_path.png", 0x0804, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        UITexts texts;
        texts.SelectLanguage(std::string("Mirvak Serac Studio"), c.langId);
        HeadlessWindowHost host;
        SkinMessageBox box("Mirvak Serac Studio", texts.GetUIText(c.messageId), texts.GetUIText(11));
        host.Open(box);
        const auto frame = box.ComposeFrame();
        box.Finish();
        ASSERT_NE(frame, nullptr);
        // The message wraps within its area and is not empty.
        PixelBuffer message(316, 120);
        Canvas(message).CopyImage(*frame, 72, 36, 316, 120, 0, 0);
        const CommonRect text = InkBox(message, 0xFFFFFF);
        EXPECT_GT(text.Height(), 10);
        // The warning icon stands beside the text block, level with its middle.
        PixelBuffer icon(30, 120);
        Canvas(icon).CopyImage(*frame, 32, 36, 30, 120, 0, 0);
        const CommonRect triangle = InkBox(icon, 0xFFFFFF);
        ASSERT_GT(triangle.Height(), 20) << "no warning icon";
        const double textMiddle = (text.Top() + text.Bottom()) / 2.0;
        const double iconMiddle = (triangle.Top() + triangle.Bottom()) / 2.0;
        EXPECT_NEAR(iconMiddle, textMiddle, 2.5) << "icon " << triangle.Top() << ".." << triangle.Bottom()
                                                 << ", text " << text.Top() << ".." << text.Bottom();
        const std::string path = ScreenshotPath(c.file);
        ASSERT_TRUE(WritePng(*frame, path));
        EXPECT_TRUE(std::filesystem::exists(path));
    }
}

TEST(SkinMessageBoxScreenshot, TheFocusRingOnTheButtonAndOnTheCloseGlyphIsWritten) {
    HeadlessWindowHost host;
    SkinMessageBox box("Mirvak Serac Studio", "The installation path is invalid.", "OK");
    host.Open(box);
    for (const char* file : {"msgbox_focus_button.png", "msgbox_focus_close.png"}) {
        host.PressKey(VK_TAB);  // the first shows the ring on the button, the second moves it
        const auto frame = box.ComposeFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(WritePng(*frame, ScreenshotPath(file)));
    }
    box.Finish();
}
