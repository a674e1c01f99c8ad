/*
 * Creates every control of the setup window once, in window pixels, with four fonts scaled to the
 * dpi and widths fitted to the translated texts, then switches their visibility and looks per
 * page. The constructor builds the main button, the pictures, the options panel and the window
 * buttons in that order, applies the start looks, then fills mouseList_ and drawnList_.
 * UpdateCtrlStatus moves between the start, progress, retry and finish layouts, using
 * SetStartLooks and SetFinishLooks to restyle the main button and the window glyphs.
 * ShowOptionsPanel shows or hides the six panel controls together, and TabOrder gives the keyboard
 * order with a null slot for the folder box.
 */
#include "setup/SetupControls.h"

#include <algorithm>

#include "app/i18n/UITexts.h"
#include "setup/TextFit.h"
#include "ui/BMData.h"

namespace {

// The one face all four fonts use.
constexpr const char* kSkinFace = "微软雅黑";

// Top edge and height of the main button's row.
constexpr int kMainButtonTop = 354;
constexpr int kMainButtonBottom = 394;
// The finish page's main button reaches this far beyond the start page's on each side.
constexpr int kFinishWidening = 100;

// A check box's text starts 20 pixels in, after its picture, and ends 5
// before the control's right edge; at least kLabelGap more keeps it clear of
// the link that follows.
constexpr int kCheckTextLeft = 20;
// The text rect's width is the control's width less this: 20 for the picture plus 5 at the right.
// So a 200-pixel box draws its text from 20 to 195.
constexpr int kCheckTextEndInset = 25;
constexpr int kLabelGap = 8;
// The padding asked of FitWidth for a check box: picture offset plus gap, 28 pixels.
constexpr int kCheckPadding = kCheckTextLeft + kLabelGap;
// A link is its text; a little slack keeps the last glyph's overhang.
constexpr int kLinkPadding = 4;
// The main button's text keeps clear of its two-pixel border.
constexpr int kMainButtonPadding = 24;
// The "Custom" toggle: its text right-aligned in the first 119 pixels, its
// arrow after them; a longer text makes the toggle reach further left.
constexpr int kCustomTextWidth = 119;
// The toggle's right edge stays fixed here whatever its text width.
constexpr int kCustomRight = 609;

constexpr COLORREF kCheckTextColour = RGB(119, 119, 119);
constexpr COLORREF kLinkColour = RGB(25, 140, 229);

// Ids of zero or below give no picture, so an unset product image id leaves its control without
// one.
const PixelBuffer* Bmp(int id) { return id > 0 ? LoadControlBitmap(id) : nullptr; }

// Every font has weight 400; only the link hover font underlines.
FontSpec Font(const char* face, int height, bool underline = false) {
    return FontSpec{.face = face, .height = height, .weight = 400, .underline = underline};
}

}  // namespace

// The main button's font is scaled from 20 points and the others from pixel heights, all by the
// same dpi.
SetupControls::SetupControls(CommonDlg* owner, const ControlSetup& setup)
    : mainButtonFont_(Font(kSkinFace, FontHeightFromPoints(20, setup.dpi))),
      textFont_(Font(kSkinFace, FontHeightFromPixels(14, setup.dpi))),
      linkHoverFont_(Font(kSkinFace, FontHeightFromPixels(14, setup.dpi), true)),
      versionFont_(Font(kSkinFace, FontHeightFromPixels(12, setup.dpi))) {
    // Wide enough for both labels the button shows on the start and retry pages.
    mainButtonWidth_ = std::max(FitWidth(setup.layoutWidths[4], GetUIText(0), mainButtonFont_, kMainButtonPadding),
                                FitWidth(setup.layoutWidths[4], GetUIText(14), mainButtonFont_, kMainButtonPadding));
    // The width must be set before the button is built, since BuildMainButton centres on it.
    BuildMainButton(owner);

    iconPicture_ = std::make_unique<StaticCtrl>(owner, 156, 24, 467, 335);
    iconPicture_->SetStateBitmaps(Bmp(190), nullptr, nullptr, nullptr);
    iconPicture_->SetUseBitmap(1);

    countdownLabel_ = std::make_unique<StaticCtrl>(owner, 3, 311, 619, 348);
    countdownLabel_->SetFont(&textFont_);
    countdownLabel_->SetFontColor(RGB(55, 55, 55));
    countdownLabel_->SetStateColors(RGB(55, 55, 55), RGB(55, 55, 55), RGB(55, 55, 55), RGB(55, 55, 55));
    countdownLabel_->SetTextFormat(DT_CENTER | DT_BOTTOM | DT_WORDBREAK);

    BuildOptionsPanel(owner, setup);
    BuildWindowButtons(owner, setup);
    // SetStartLooks sets the close and minimize pictures, so it can only run after
    // BuildWindowButtons has made those controls.
    SetStartLooks();

    // The lists are filled last, once every control exists. drawnList_ holds the five pictures and
    // labels followed by all ten members of mouseList_.
    mouseList_ = {mainButton_.get(), custom_.get(), accept_.get(), licenceLink_.get(), browse_.get(),
                  desktop_.get(), join_.get(), experienceLink_.get(), close_.get(), minimize_.get()};
    drawnList_ = {iconPicture_.get(), countdownLabel_.get(), productImage_.get(), productImage2_.get(),
                  versionLabel_.get()};
    drawnList_.insert(drawnList_.end(), mouseList_.begin(), mouseList_.end());
}

void SetupControls::BuildMainButton(CommonDlg* owner) {
    // Centred by integer halving, so any odd leftover pixel falls on the right margin.
    const int left = (kWindowWidth - mainButtonWidth_) / 2;
    mainButton_ = std::make_unique<ButtonColorCtrlEx>(owner, left, kMainButtonTop, left + mainButtonWidth_,
                                                      kMainButtonBottom);
    mainButton_->SetId(kIdMainButton);
    mainButton_->SetFont(&mainButtonFont_);
    mainButton_->SetTextFormat(DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    mainButton_->SetBorderWidth(2);
    mainButton_->SetText(GetUIText(0));
}

void SetupControls::BuildOptionsPanel(CommonDlg* owner, const ControlSetup& setup) {
    const int w0 = FitWidth(setup.layoutWidths[0], GetUIText(2), textFont_, kCheckPadding);
    const int w1 = FitWidth(setup.layoutWidths[1], GetUIText(3), textFont_, kLinkPadding);
    const int w2 = FitWidth(setup.layoutWidths[2], GetUIText(7), textFont_, kCheckPadding);
    const int w3 = FitWidth(setup.layoutWidths[3], GetUIText(8), textFont_, kLinkPadding);
    const int customText = FitWidth(kCustomTextWidth, GetUIText(1), textFont_, 0);
    const int desktopText = FitWidth(342, GetUIText(4), textFont_, 0);

    // The left edge is 609 less the text and the arrow. With an 80-pixel text the control starts
    // at 513, the arrow sits from 82 to 96, and the 96-pixel control ends at 609.
    custom_ = std::make_unique<CheckButtonCtrlEx>(owner, kCustomRight - (customText + 16), 359, kCustomRight, 385);
    custom_->SetId(kIdCustom);
    custom_->SetText(GetUIText(1));
    custom_->SetFont(&textFont_);
    custom_->SetTextFormat(DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    custom_->SetStateColors(RGB(163, 192, 206), RGB(120, 163, 227), RGB(120, 163, 227), RGB(194, 203, 204));
    custom_->SetStateBitmaps(Bmp(165), Bmp(166), Bmp(166), nullptr);
    custom_->SetCheckedBitmaps(Bmp(167), Bmp(168), Bmp(168), nullptr);
    custom_->SetUseBitmap(1);
    custom_->SetImageRect(customText + 2, 9, 14, 8);
    custom_->SetTextRect(0, 0, customText, 26);
    custom_->SetChecked(false);

    accept_ = std::make_unique<CheckButtonCtrlEx>(owner, 44, 425, 44 + w0, 445);
    accept_->SetId(kIdAccept);
    accept_->SetText(GetUIText(2));
    StyleCheckBox(*accept_, w0 - kCheckTextEndInset);
    accept_->SetChecked(true);

    // Each link starts where its check box ends, so the box and link widths fitted above lay out
    // one row from x 44.
    licenceLink_ = std::make_unique<HyLinkCtrlEx>(owner, 44 + w0, 425, 44 + w0 + w1, 445);
    licenceLink_->SetId(kIdLicenceLink);
    licenceLink_->SetText(GetUIText(3));
    StyleLink(*licenceLink_);

    browse_ = std::make_unique<ButtonCtrlEx>(owner, 549, 460, 578, 486);
    browse_->SetId(kIdBrowse);
    browse_->SetStateBitmaps(Bmp(171), Bmp(170), Bmp(169), nullptr);
    browse_->SetUseBitmap(1);

    // The desktop box is at least 367 pixels wide. A longer text widens it to text plus 25, so its
    // text still ends 5 before the edge.
    desktop_ = std::make_unique<CheckButtonCtrlEx>(owner, 44, 501, 44 + std::max(367, desktopText + 25), 521);
    desktop_->SetId(kIdDesktop);
    desktop_->SetText(GetUIText(4));
    StyleCheckBox(*desktop_, desktopText);
    desktop_->SetChecked(setup.desktopChecked);

    join_ = std::make_unique<CheckButtonCtrlEx>(owner, 44, 536, 44 + w2, 556);
    join_->SetId(kIdJoin);
    join_->SetText(GetUIText(7));
    StyleCheckBox(*join_, w2 - kCheckTextEndInset);
    join_->SetChecked(setup.joinChecked);

    experienceLink_ = std::make_unique<HyLinkCtrlEx>(owner, 44 + w2, 536, 44 + w2 + w3, 556);
    experienceLink_->SetId(kIdExperienceLink);
    experienceLink_->SetText(GetUIText(8));
    StyleLink(*experienceLink_);
}

void SetupControls::BuildWindowButtons(CommonDlg* owner, const ControlSetup& setup) {
    close_ = std::make_unique<ButtonCtrlEx>(owner, 600, 0, 617, 21);
    close_->SetId(kIdClose);
    close_->SetUseBitmap(1);
    minimize_ = std::make_unique<ButtonCtrlEx>(owner, 580, 0, 597, 21);
    minimize_->SetId(kIdMinimize);
    minimize_->SetUseBitmap(1);

    productImage_ = std::make_unique<StaticCtrl>(owner, 0, 0, 206, 45);
    productImage_->SetStateBitmaps(Bmp(setup.productImageId), nullptr, nullptr, nullptr);
    productImage_->SetUseBitmap(1);
    productImage2_ = std::make_unique<StaticCtrl>(owner, 0, 0, 206, 45);
    productImage2_->SetStateBitmaps(Bmp(setup.productImageId2), nullptr, nullptr, nullptr);
    productImage2_->SetUseBitmap(1);
    productImage2_->SetVisible(false);

    versionLabel_ = std::make_unique<StaticCtrl>(owner, 13, 39, 213, 59);
    versionLabel_->SetFont(&versionFont_);
    versionLabel_->SetFontColor(RGB(191, 191, 191));
    versionLabel_->SetStateColors(RGB(191, 191, 191), RGB(191, 191, 191), RGB(191, 191, 191), RGB(191, 191, 191));
    versionLabel_->SetTextFormat(DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    versionLabel_->SetVisible(false);
}

// Every styled box starts hidden and waits for ShowOptionsPanel.
void SetupControls::StyleCheckBox(CheckButtonCtrlEx& box, int textWidth) {
    box.SetFont(&textFont_);
    box.SetTextFormat(DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    box.SetStateColors(kCheckTextColour, kCheckTextColour, kCheckTextColour, kCheckTextColour);
    box.SetStateBitmaps(Bmp(157), Bmp(158), Bmp(159), nullptr);
    box.SetCheckedBitmaps(Bmp(159), Bmp(160), Bmp(157), nullptr);
    box.SetUseBitmap(1);
    box.SetImageRect(0, 3, 14, 14);
    box.SetTextRect(kCheckTextLeft, 0, textWidth, 20);
    box.SetVisible(false);
}

// Links also start hidden; hovering swaps to the underlined font.
void SetupControls::StyleLink(HyLinkCtrlEx& link) {
    link.SetFont(&textFont_);
    link.SetHoverFont(&linkHoverFont_);
    link.SetTextFormat(DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    link.SetStateColors(kLinkColour, kLinkColour, kLinkColour, kLinkColour);
    link.SetVisible(false);
}

void SetupControls::SetStartLooks() {
    const int left = (kWindowWidth - mainButtonWidth_) / 2;
    mainButton_->SetRect(left, kMainButtonTop, left + mainButtonWidth_, kMainButtonBottom);
    mainButton_->SetStateColors(RGB(71, 71, 167), RGB(255, 255, 255), RGB(255, 255, 255), RGB(215, 215, 215));
    mainButton_->SetOuterColors(RGB(71, 71, 167), RGB(71, 71, 167), RGB(71, 71, 167), RGB(215, 125, 215));
    mainButton_->SetInnerColors(RGB(233, 233, 255), RGB(71, 71, 167), RGB(71, 71, 167), RGB(215, 0, 215));
    close_->SetStateBitmaps(Bmp(140), Bmp(143), Bmp(142), nullptr);
    minimize_->SetStateBitmaps(Bmp(144), Bmp(147), Bmp(146), nullptr);
}

void SetupControls::SetFinishLooks() {
    // Starts 100 pixels further left and is 200 wider than the start geometry, so it stays
    // centred: a 200-pixel button becomes 400.
    const int left = (kWindowWidth - mainButtonWidth_) / 2 - kFinishWidening;
    mainButton_->SetRect(left, kMainButtonTop, left + mainButtonWidth_ + 2 * kFinishWidening, kMainButtonBottom);
    mainButton_->SetStateColors(RGB(0, 83, 191), RGB(223, 0, 147), RGB(0, 83, 191), RGB(215, 215, 215));
    mainButton_->SetOuterColors(0, 0, 0, 0);
    mainButton_->SetInnerColors(0, 0, 0, 0);
    close_->SetStateBitmaps(Bmp(148), Bmp(143), Bmp(142), nullptr);
    minimize_->SetStateBitmaps(Bmp(149), Bmp(151), Bmp(150), nullptr);
}

void SetupControls::UpdateCtrlStatus(int layout, bool installSucceeded) {
    switch (layout) {
    case kLayoutProgress:
        // The progress pictures bring their own icon; the finish page has none.
        iconPicture_->SetVisible(false);
        close_->SetVisible(false);
        minimize_->SetVisible(false);
        versionLabel_->SetVisible(false);
        mainButton_->SetVisible(false);
        productImage_->SetVisible(false);
        countdownLabel_->SetVisible(false);
        break;
    // Close and minimize are hidden, restyled, then shown again, so they reappear with the finish
    // pictures. The main button shows only after a successful install. The version and countdown
    // labels are left as they were.
    case kLayoutFinish:
        iconPicture_->SetVisible(false);
        close_->SetVisible(false);
        minimize_->SetVisible(false);
        mainButton_->SetVisible(false);
        SetFinishLooks();
        mainButton_->SetText(GetUIText(9));
        close_->SetVisible(true);
        minimize_->SetVisible(true);
        mainButton_->SetVisible(installSucceeded);
        productImage_->SetVisible(false);
        break;
    // This layout only shows controls, so minimize, the version label and the countdown keep
    // whatever the previous layout left.
    case kLayoutRetry:
        iconPicture_->SetVisible(true);
        close_->SetVisible(true);
        productImage_->SetVisible(true);
        mainButton_->SetText(GetUIText(14));
        mainButton_->SetVisible(true);
        break;
    // The start looks come first, so a return from the finish page restores the narrow button and
    // its colours.
    case kLayoutStart:
        SetStartLooks();
        iconPicture_->SetVisible(true);
        close_->SetVisible(true);
        minimize_->SetVisible(true);
        versionLabel_->SetVisible(true);
        mainButton_->SetText(GetUIText(0));
        mainButton_->SetVisible(true);
        productImage_->SetVisible(true);
        break;
    default:
        break;
    }
    // The second product image is hidden after every layout, unknown ones included; for an unknown
    // layout it is the only change.
    productImage2_->SetVisible(false);
}

// The null slot marks the folder box's place between the licence link and the browse button, so
// every user of this list must skip it or stand in for it.
std::vector<ButtonCtrlEx*> SetupControls::TabOrder() const {
    // The window's own glyphs come last, as a title bar's buttons would.
    return {mainButton_.get(), custom_.get(),         accept_.get(), licenceLink_.get(),
            nullptr,           browse_.get(),         desktop_.get(), join_.get(),
            experienceLink_.get(), minimize_.get(),   close_.get()};
}

void SetupControls::ShowOptionsPanel(bool shown) {
    // The custom toggle is not part of the panel and keeps its state here.
    for (ButtonCtrlEx* control : std::initializer_list<ButtonCtrlEx*>{accept_.get(), licenceLink_.get(), browse_.get(),
                                                                      desktop_.get(), join_.get(),
                                                                      experienceLink_.get()}) {
        // Enabled state follows visibility, so a hidden panel control is also disabled.
        control->SetEnabled(shown);
        control->SetVisible(shown);
        if (shown) {
            // A re-enabled control keeps its disabled look until the pointer
            // moves, and the check boxes have no disabled picture: the panel
            // opened under a still pointer showed its boxes empty. Each starts
            // as it looks with the pointer elsewhere.
            control->OnMouseMove(-1, -1);
        }
    }
}
