// The start page's frame: its backgrounds, and the install folder box's place
// left to the real text entry above the window.
#include <gtest/gtest.h>

#include "app/i18n/UITexts.h"
#include "setup/SetupControls.h"
#include "setup/StartPagePaint.h"

namespace {

class StartPagePaintTest : public testing::Test {
protected:
    StartPagePaintTest() {
        SelectLanguage("Mirvak Serac Studio", 0x0409);
        ControlSetup setup;
        for (int i = 0; i < 5; ++i) {
            setup.layoutWidths[i] = GetLayoutWidth(i);
        }
        controls_ = std::make_unique<SetupControls>(nullptr, setup);
        controls_->UpdateCtrlStatus(kLayoutStart, true);
    }

    std::unique_ptr<SetupControls> controls_;
};

TEST_F(StartPagePaintTest, ClosedPanelIsWhiteWithTheFooterBand) {
    controls_->ShowOptionsPanel(false);
    const auto frame = PaintStartPage(controls_->drawnList(), false, kWindowHeight);
    ASSERT_EQ(frame->width, kWindowWidth);
    ASSERT_EQ(frame->height, kWindowHeight);
    EXPECT_EQ(frame->At(5, 100) & 0xFFFFFF, ColorToPixel(kPageBackground));
    EXPECT_EQ(frame->At(5, 400) & 0xFFFFFF, ColorToPixel(kFooterBandColour));
}

TEST_F(StartPagePaintTest, OpenPanelLeavesTheFolderBoxPlaceToTheTextEntry) {
    controls_->customToggle().SetChecked(true);
    controls_->ShowOptionsPanel(true);
    const auto frame = PaintStartPage(controls_->drawnList(), true, kWindowExpandedHeight);
    ASSERT_EQ(frame->height, kWindowExpandedHeight);
    EXPECT_EQ(frame->At(5, 100) & 0xFFFFFF, ColorToPixel(kPageBackground));
    EXPECT_EQ(frame->At(5, 570) & 0xFFFFFF, ColorToPixel(kOptionsAreaColour));
    // No control paints where the entry sits, so nothing shows through or
    // around it while the widget is placed.
    const CommonRect box = SetupControls::FolderBoxRect();
    int painted = 0;
    for (int y = box.Top(); y < box.Bottom(); ++y) {
        for (int x = box.Left(); x < box.Right(); ++x) {
            painted += (frame->At(x, y) & 0xFFFFFF) != ColorToPixel(kOptionsAreaColour) ? 1 : 0;
        }
    }
    EXPECT_EQ(painted, 0);
    // The panel's check boxes are painted (their text is grey on the pale tint).
    const CommonRect desktop = controls_->desktopBox().GetRect();
    int desktopPixels = 0;
    for (int y = desktop.Top(); y < desktop.Bottom(); ++y) {
        for (int x = desktop.Left(); x < desktop.Right(); ++x) {
            desktopPixels += (frame->At(x, y) & 0xFFFFFF) != ColorToPixel(kOptionsAreaColour) ? 1 : 0;
        }
    }
    EXPECT_GT(desktopPixels, 50);
}

}  // namespace
