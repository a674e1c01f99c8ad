// The setup window's controls and its page layouts.
#include <gtest/gtest.h>

#include "app/i18n/UITexts.h"
#include "setup/SetupControls.h"

namespace {

class SetupControlsTest : public testing::Test {
protected:
    // Controls are built with no parent window, with the five layout widths the app itself uses;
    // the panel's state is left to each test.
    SetupControlsTest() {
        SelectLanguage("Mirvak Serac Studio", 0x0409);
        for (int i = 0; i < 5; ++i) {
            setup_.layoutWidths[i] = GetLayoutWidth(i);
        }
        controls_ = std::make_unique<SetupControls>(nullptr, setup_);
    }

    // Left, top, right and bottom as one vector, so a whole rectangle compares in one EXPECT_EQ.
    static std::vector<int> Edges(const CommonCtrl& c) {
        const CommonRect r = c.GetRect();
        return {r.Left(), r.Top(), r.Right(), r.Bottom()};
    }

    ControlSetup setup_;
    std::unique_ptr<SetupControls> controls_;
};

TEST_F(SetupControlsTest, ListsHoldTheControlsInTheirOrder) {
    std::vector<int> ids;
    for (const ButtonCtrlEx* b : controls_->mouseList()) {
        ids.push_back(b->GetId());
    }
    EXPECT_EQ(ids, (std::vector<int>{kIdMainButton, kIdCustom, kIdAccept, kIdLicenceLink, kIdBrowse, kIdDesktop,
                                     kIdJoin, kIdExperienceLink, kIdClose, kIdMinimize}));
    const auto& drawn = controls_->drawnList();
    // ASSERT first, so the indexing below never reads past the list.
    ASSERT_EQ(drawn.size(), 15u);
    EXPECT_EQ(drawn[0], &controls_->iconPicture());
    EXPECT_EQ(drawn[4], &controls_->versionLabel());
    EXPECT_EQ(drawn[5], &controls_->mainButton());
}

// Start 191 to 431 is 240 wide; finish 91 to 531 is 440, 100 more on each side, and four
// applications must still give 440, so the widening must not add up.
TEST_F(SetupControlsTest, FinishLayoutWidensTheMainButtonOnceHoweverOftenItIsApplied) {
    EXPECT_EQ(Edges(controls_->mainButton()), (std::vector<int>{191, 354, 431, 394}));
    for (int i = 0; i < 4; ++i) {
        controls_->UpdateCtrlStatus(kLayoutFinish, true);
    }
    EXPECT_EQ(Edges(controls_->mainButton()), (std::vector<int>{91, 354, 531, 394}));
    EXPECT_TRUE(controls_->mainButton().IsVisible());
    EXPECT_EQ(controls_->mainButton().GetText(), "Start Mirvak Serac Studio");
    EXPECT_TRUE(controls_->closeButton().IsVisible());
    EXPECT_TRUE(controls_->minimizeButton().IsVisible());
    EXPECT_FALSE(controls_->iconPicture().IsVisible());
    EXPECT_FALSE(controls_->productImage().IsVisible());
}

TEST_F(SetupControlsTest, LayoutsShowWhatEachPageNeeds) {
    // As the main button leaves the start page: the panel closed, "Custom" hidden.
    controls_->ShowOptionsPanel(false);
    controls_->customToggle().SetVisible(false);
    // With the panel closed and "Custom" hidden beforehand, the progress layout leaves every drawn
    // control hidden.
    controls_->UpdateCtrlStatus(kLayoutProgress, true);
    for (const CommonCtrl* c : controls_->drawnList()) {
        EXPECT_FALSE(c->IsVisible()) << "control " << c->GetId() << " at " << c->GetRect().Left();
    }
    controls_->UpdateCtrlStatus(kLayoutRetry, true);
    EXPECT_TRUE(controls_->mainButton().IsVisible());
    EXPECT_EQ(controls_->mainButton().GetText(), "Try Again");
    EXPECT_TRUE(controls_->closeButton().IsVisible());

    // false marks a failed unpack: no launch button, only Close.
    controls_->UpdateCtrlStatus(kLayoutFinish, false);  // the unpack failed
    EXPECT_FALSE(controls_->mainButton().IsVisible());
    EXPECT_TRUE(controls_->closeButton().IsVisible());
    EXPECT_FALSE(controls_->productImage2().IsVisible());
}

TEST_F(SetupControlsTest, OptionsPanelOpenedAgainShowsItsCheckBoxesWithoutAPointerMove) {
    // As the window does: closed at start-up, opened by "Custom".
    controls_->ShowOptionsPanel(false);
    controls_->ShowOptionsPanel(true);
    // Reopening must leave each box enabled and drawn with its picture, not waiting for a hover to
    // repaint.
    for (CheckButtonCtrlEx* box : {&controls_->acceptBox(), &controls_->desktopBox(), &controls_->joinBox()}) {
        EXPECT_NE(box->GetButtonState(), kStateDisabled) << box->GetText();
        PixelBuffer page(kWindowWidth, kWindowExpandedHeight, 0xFFFFFF);
        Canvas canvas(page);
        box->Draw(&canvas);
        const CommonRect r = box->GetRect();
        int picture = 0;  // ink in the box's picture area, left of its text
        for (int y = r.Top(); y < r.Bottom(); ++y) {
            // The picture sits in the 16 pixel column before the text.
            for (int x = r.Left(); x < r.Left() + 16; ++x) {
                picture += (page.At(x, y) & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
            }
        }
        // More than 50 non-white pixels counts as a drawn picture.
        EXPECT_GT(picture, 50) << "no check box picture beside " << box->GetText();
    }
}

}  // namespace
