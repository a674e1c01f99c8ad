// Every language's labels on the start page and the options panel, drawn in
// the fonts this system draws with: no label is cut, none runs into the
// control after it. The test also writes a contact sheet of all sixteen
// languages (screenshots/labels_contact_sheet.png) for people to look at.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>

#include "app/i18n/UITexts.h"
#include "setup/SetupControls.h"
#include "setup/StartPagePaint.h"
#include "setup/TextFit.h"
#include "support/SandboxHome.h"
#include "system/TextUtil.h"
#include "ui/Canvas.h"
#include "ui/PixelProbe.h"
#include "ui/PngImage.h"
#include "ui/pages/ScreenshotDir.h"

namespace {

struct Language {
    std::uint16_t id;
    const char* name;
};

const Language kLanguages[] = {
    {0x0409, "English"},   {0x0804, "Chinese (Simplified)"}, {0x0404, "Chinese (Traditional)"},
    {0x0405, "Czech"},     {0x0413, "Dutch"},                {0x040C, "French"},
    {0x0407, "German"},    {0x040E, "Hungarian"},            {0x0410, "Italian"},
    {0x0411, "Japanese"},  {0x0414, "Norwegian"},            {0x0415, "Polish"},
    {0x0416, "Portuguese"}, {0x0419, "Russian"},             {0x040A, "Spanish"},
    {0x041D, "Swedish"},
};

// The page's part that holds the labels: the countdown, the main button's
// row and the panel.
constexpr int kSheetTop = 305;
constexpr int kSheetBottom = 580;
constexpr int kColumns = 2;

// Where a control's drawing leaves ink, drawn alone on white.
CommonRect DrawnInk(CommonCtrl& control) {
    PixelBuffer page(kWindowWidth, kWindowExpandedHeight, 0xFFFFFF);
    Canvas canvas(page);
    control.Draw(&canvas);
    return InkBox(page, 0xFFFFFF);
}

// A label is whole when its ink reaches as far right as its measured width
// says, give or take the glyphs' side bearings.
constexpr int kBearingSlack = 3;
constexpr int kMinimumGap = 3;

struct Label {
    const char* what;
    CommonCtrl* control;
    int textLeft;          // from the control's left edge
    CommonCtrl* next;      // the control to its right, or null
};

std::unique_ptr<SetupControls> BuildControls(std::uint16_t langId) {
    SelectLanguage("Mirvak Serac Studio", langId);
    ControlSetup setup;
    for (int i = 0; i < 5; ++i) {
        setup.layoutWidths[i] = GetLayoutWidth(i);
    }
    auto controls = std::make_unique<SetupControls>(nullptr, setup);
    controls->UpdateCtrlStatus(kLayoutStart, true);
    controls->ShowOptionsPanel(true);
    return controls;
}

TEST(LabelFit, EveryLanguagesLabelsAreWholeAndClearOfTheirNeighbours) {
    SandboxHome home;  // no developer configuration may pick another language
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(language.name);
        std::unique_ptr<SetupControls> c = BuildControls(language.id);
        const Label labels[] = {
            {"accept", &c->acceptBox(), 20, &c->licenceLink()},
            {"licence link", &c->licenceLink(), 0, nullptr},
            {"desktop", &c->desktopBox(), 20, nullptr},
            {"join", &c->joinBox(), 20, &c->experienceLink()},
            {"experience link", &c->experienceLink(), 0, nullptr},
        };
        for (const Label& label : labels) {
            SCOPED_TRACE(label.what);
            const int measured = MeasureTextWidth(label.control->GetText(), *label.control->GetFont());
            const CommonRect ink = DrawnInk(*label.control);
            const int left = label.control->GetRect().Left() + label.textLeft;
            EXPECT_GE(ink.Right(), left + measured - kBearingSlack) << "cut: " << label.control->GetText();
            EXPECT_LE(ink.Right(), kWindowWidth) << "past the window's edge";
            if (label.next != nullptr) {
                EXPECT_LE(ink.Right() + kMinimumGap, label.next->GetRect().Left())
                    << "touches what follows: " << label.control->GetText();
            }
        }
        // Right-aligned and centred labels: whole when their ink is as wide as measured.
        for (CommonCtrl* control : std::initializer_list<CommonCtrl*>{&c->customToggle(), &c->mainButton()}) {
            SCOPED_TRACE(control->GetText());
            const int measured = MeasureTextWidth(control->GetText(), *control->GetFont());
            const CommonRect rect = control->GetRect();
            const int room = control == &c->mainButton() ? rect.Width() - 4 : rect.Width() - 16;
            EXPECT_LE(measured, room) << "cut";
        }
    }
}

TEST(LabelFit, ContactSheetOfAllSixteenLanguages) {
    SandboxHome home;
    constexpr int kCellHeight = kSheetBottom - kSheetTop;
    const int rows = (static_cast<int>(std::size(kLanguages)) + kColumns - 1) / kColumns;
    PixelBuffer sheet(kColumns * (kWindowWidth + 4), rows * (kCellHeight + 4), 0x808080);
    Canvas sheetCanvas(sheet);
    int index = 0;
    for (const Language& language : kLanguages) {
        std::unique_ptr<SetupControls> c = BuildControls(language.id);
        // The countdown shows only while the panel is closed; the sheet has both.
        c->countdownLabel().SetText(ReplaceAll(GetUIText(50), "XXX", "30"));
        c->countdownLabel().SetVisible(true);
        std::shared_ptr<PixelBuffer> page = PaintStartPage(c->drawnList(), true, kWindowExpandedHeight);
        ASSERT_TRUE(page);
        // The language's name where the install folder box would be.
        CommonRect nameRect(60, 462, 540, 484);
        Canvas(*page).DrawText(language.name, nameRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE, RGB(200, 60, 60),
                               &c->folderBoxFont());
        const int x = (index % kColumns) * (kWindowWidth + 4) + 2;
        const int y = (index / kColumns) * (kCellHeight + 4) + 2;
        sheetCanvas.CopyImage(*page, 0, kSheetTop, kWindowWidth, kCellHeight, x, y);
        ++index;
    }
    const std::string path = ScreenshotDir() + "/labels_contact_sheet.png";
    EXPECT_TRUE(WritePng(sheet, path)) << path;
}

}  // namespace
