// The setup window's controls: where each sits, its id, text, font, colours
// and pictures, the two lists the dialog walks (the mouse list in the order
// the controls are offered events, the drawn list in paint order), and the
// page layouts that show, hide and relabel them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/ButtonColorCtrlEx.h"
#include "ui/ButtonCtrlEx.h"
#include "ui/CheckButtonCtrlEx.h"
#include "ui/CommonDlg.h"
#include "ui/HyLinkCtrlEx.h"
#include "ui/StaticCtrl.h"

// Command ids of the setup window's controls.
inline constexpr int kIdClose = 1612;
inline constexpr int kIdMinimize = 1613;
inline constexpr int kIdMainButton = 1614;
inline constexpr int kIdCustom = 1615;
inline constexpr int kIdAccept = 1616;
inline constexpr int kIdLicenceLink = 1617;
inline constexpr int kIdBrowse = 1619;
inline constexpr int kIdDesktop = 1620;
inline constexpr int kIdJoin = 1622;
inline constexpr int kIdExperienceLink = 1623;

// The window's design size, and its height while the options panel is open.
inline constexpr int kWindowWidth = 622;
inline constexpr int kWindowHeight = 405;
inline constexpr int kWindowExpandedHeight = 405 + 175;

// Page layouts of UpdateCtrlStatus.
enum PageLayout : int {
    kLayoutStart = 0,
    kLayoutProgress = 1,
    kLayoutFinish = 2,
    kLayoutRetry = 3,
};

// What the controls are built from: the language's widths, the chosen
// options and the product's pictures.
struct ControlSetup {
    int dpi = 96;
    int layoutWidths[5] = {0, 0, 0, 0, 0};
    bool desktopChecked = true;
    bool joinChecked = true;
    int productImageId = 0;
    int productImageId2 = 0;
};

class SetupControls {
public:
    // owner is borrowed: the dialog owns this object.
    SetupControls(CommonDlg* owner, const ControlSetup& setup);

    ButtonColorCtrlEx& mainButton() { return *mainButton_; }
    StaticCtrl& iconPicture() { return *iconPicture_; }
    StaticCtrl& countdownLabel() { return *countdownLabel_; }
    CheckButtonCtrlEx& customToggle() { return *custom_; }
    CheckButtonCtrlEx& acceptBox() { return *accept_; }
    HyLinkCtrlEx& licenceLink() { return *licenceLink_; }
    ButtonCtrlEx& browseButton() { return *browse_; }
    CheckButtonCtrlEx& desktopBox() { return *desktop_; }
    CheckButtonCtrlEx& joinBox() { return *join_; }
    HyLinkCtrlEx& experienceLink() { return *experienceLink_; }
    ButtonCtrlEx& closeButton() { return *close_; }
    ButtonCtrlEx& minimizeButton() { return *minimize_; }
    StaticCtrl& productImage() { return *productImage_; }
    StaticCtrl& productImage2() { return *productImage2_; }
    StaticCtrl& versionLabel() { return *versionLabel_; }

    const std::vector<ButtonCtrlEx*>& mouseList() const { return mouseList_; }
    const std::vector<CommonCtrl*>& drawnList() const { return drawnList_; }
    // The Tab order, in reading order; the null entry is the install folder box.
    std::vector<ButtonCtrlEx*> TabOrder() const;

    // Where the install folder box sits, and its font.
    static CommonRect FolderBoxRect() { return CommonRect(44, 460, 549, 486); }
    const FontSpec& folderBoxFont() const { return textFont_; }

    // Shows, hides and relabels the controls for a page. The finish layout
    // shows the main button only when the installation succeeded. Every
    // layout sets the controls to fixed looks, so applying one again changes
    // nothing.
    void UpdateCtrlStatus(int layout, bool installSucceeded);
    // Shows and enables the options panel's controls, or hides and disables them.
    void ShowOptionsPanel(bool shown);

private:
    void BuildMainButton(CommonDlg* owner);
    void BuildOptionsPanel(CommonDlg* owner, const ControlSetup& setup);
    void BuildWindowButtons(CommonDlg* owner, const ControlSetup& setup);
    void StyleCheckBox(CheckButtonCtrlEx& box, int textWidth);
    void StyleLink(HyLinkCtrlEx& link);
    void SetStartLooks();
    void SetFinishLooks();

    int mainButtonWidth_ = 0;
    // Fonts live as long as the controls that borrow them.
    FontSpec mainButtonFont_;
    FontSpec textFont_;
    FontSpec linkHoverFont_;
    FontSpec versionFont_;

    std::unique_ptr<ButtonColorCtrlEx> mainButton_;
    std::unique_ptr<StaticCtrl> iconPicture_;
    std::unique_ptr<StaticCtrl> countdownLabel_;
    std::unique_ptr<CheckButtonCtrlEx> custom_;
    std::unique_ptr<CheckButtonCtrlEx> accept_;
    std::unique_ptr<HyLinkCtrlEx> licenceLink_;
    std::unique_ptr<ButtonCtrlEx> browse_;
    std::unique_ptr<CheckButtonCtrlEx> desktop_;
    std::unique_ptr<CheckButtonCtrlEx> join_;
    std::unique_ptr<HyLinkCtrlEx> experienceLink_;
    std::unique_ptr<ButtonCtrlEx> close_;
    std::unique_ptr<ButtonCtrlEx> minimize_;
    std::unique_ptr<StaticCtrl> productImage_;
    std::unique_ptr<StaticCtrl> productImage2_;
    std::unique_ptr<StaticCtrl> versionLabel_;

    std::vector<ButtonCtrlEx*> mouseList_;
    std::vector<CommonCtrl*> drawnList_;
};
