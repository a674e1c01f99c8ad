#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ui/ButtonColorCtrlEx.h"
#include "ui/CheckButtonCtrlEx.h"
#include "ui/PixelProbe.h"

// A painting thread draws while the window thread moves the mouse and a
// controller thread changes texts, looks and layout, as on the setup window.
// Under the thread sanitizer this shows every shared value is safe to share;
// without it, that no paint ever sees a torn text or rectangle.
TEST(Controls, PaintWhileOtherThreadsChangeThem) {
    const FontSpec font{"微软雅黑", -14, 400, false};
    ButtonColorCtrlEx button(nullptr, 10, 10, 110, 40);
    button.SetFont(&font);
    CheckButtonCtrlEx box(nullptr, 10, 50, 150, 70);
    box.SetFont(&font);
    box.SetTextRect(20, 0, 120, 20);
    const PixelBuffer ticked = SolidPicture(14, 14, 0x00AA00);
    const PixelBuffer empty = SolidPicture(14, 14, 0xAA0000);
    box.SetUseBitmap(1);
    box.SetImageRect(0, 3, 14, 14);
    box.SetStateBitmaps(&empty, &empty, &empty, nullptr);
    box.SetCheckedBitmaps(&ticked, &ticked, &ticked, nullptr);

    constexpr int kRounds = 150;
    std::atomic<bool> stop{false};
    std::thread controller([&] {
        for (int i = 0; i < kRounds; ++i) {
            button.SetText(i % 2 == 0 ? "Install now" : "立即安装");
            button.SetRect(10, 10, 110 + i % 2 * 100, 40);
            button.SetOuterColors(RGB(i, 0, 0), RGB(0, i, 0), RGB(0, 0, i), RGB(i, i, 0));
            box.SetChecked(i % 2 == 0);
            box.SetText(std::string(static_cast<std::size_t>(i % 7), 'x') + " option");
            box.SetVisible(i % 5 != 0);
        }
    });
    std::thread mouse([&] {
        for (int i = 0; !stop.load(); ++i) {
            button.OnMouseMove(20 + i % 200, 20);
            button.OnLButtonDown(20 + i % 200, 20);
            box.OnMouseMove(15, 55 + i % 30);
        }
    });
    PixelBuffer frame(300, 100, 0xFFFFFF);
    int painted = 0;
    for (int i = 0; i < kRounds; ++i) {
        Canvas dc(frame);
        painted += button.Draw(&dc);
        const int shown = box.Draw(&dc);
        if (shown != 0) {
            const std::uint32_t picture = frame.At(10, 53) & 0xFFFFFF;
            EXPECT_TRUE(picture == 0x00AA00 || picture == 0xAA0000);
        }
    }
    controller.join();
    stop = true;
    mouse.join();
    EXPECT_EQ(painted, kRounds);
    const std::string text = button.GetText();
    EXPECT_TRUE(text == "Install now" || text == "立即安装");
}
