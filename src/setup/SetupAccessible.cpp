/*
 * Builds the screen-reader view of the setup window on each request and carries out the reader's
 * press and focus requests. DescribeAccessible lists the fixed nodes first, then walks the
 * controls in SetupControls' tab order, taking each node's visibility and focus from the live
 * controls and KeyboardFocus. The progress node and the page message both draw on
 * DescribeProgress, which reads either the run's render state or a fresh download snapshot. Press
 * and focus requests go through ActingControl, so only a visible, enabled control of the tab order
 * can be acted on.
 */
#include "setup/SetupAccessible.h"

#include "app/i18n/UITexts.h"
#include "app/product/IProductInfo.h"
#include "ui/pages/DownloadPageTexts.h"
#include "ui/pages/PageLayout.h"

namespace {

constexpr int kTextInstalling = 21;

// Fills key, role, name, rect and enabled from the control; visibility and focus are left for the
// caller to set.
AccessibleNode ControlNode(const CommonCtrl& control, AccessibleRole role, std::string name) {
    return AccessibleNode{.key = control.GetId(),
                          .role = role,
                          .name = std::move(name),
                          .rect = control.GetRect(),
                          .enabled = control.IsEnabled()};
}

}  // namespace

void SetupAccessible::DescribeProgress(int& percent, std::string& text) const {
    const SetupRun& run = *parts_.run;
    // After the download, the figure follows the install: 100 once the render phase reports
    // installed, otherwise per-mille divided by ten with truncation, so 734 gives 73.
    if (run.downloadFinished) {
        percent = run.render.renderPhase == kRenderInstalled ? 100 : run.render.perMille / 10;
        text = GetUIText(kTextInstalling);
        return;
    }
    DownloadSnapshot snapshot;
    // The downloader is reached only inside the slot's With callback; the snapshot is filled there
    // and used after it returns.
    parts_.downloader->With([&snapshot](IDownloader& d) { d.GetDownloadInfo(snapshot); });
    const DownloadPageTexts line = LayOutDownloadTexts(snapshot.bytesWritten, snapshot.totalSize,
                                                       static_cast<std::uint32_t>(SumRunningSpeeds(snapshot)));
    percent = line.progressPercent;
    text.clear();
    // The middle text first: what is happening, then the speed and the percent.
    for (std::size_t i : {std::size_t{2}, std::size_t{0}, std::size_t{1}}) {
        // Missing or empty texts are skipped, and a space goes only between non-empty pieces, so a
        // line whose middle text is empty reads as the speed then the percent with one space
        // between.
        if (i < line.texts.size() && !line.texts[i].text.empty()) {
            text += (text.empty() ? "" : " ") + line.texts[i].text;
        }
    }
}

std::string SetupAccessible::PageMessage() const {
    // The page is loaded once per call, so the message matches a single page even if the worker
    // switches pages meanwhile.
    switch (parts_.run->eInstall.load()) {
    case InstallPage::RetryPage:
        return GetUIText(kTextDownloadFailed);
    case InstallPage::FinishPage:
        return GetUIText(parts_.run->installSucceeded ? kTextInstallComplete : kTextInstallFailed);
    case InstallPage::ProgressPage: {
        int percent = 0;
        std::string text;
        DescribeProgress(percent, text);
        return text;
    }
    default:
        return {};
    }
}

AccessibleView SetupAccessible::DescribeAccessible() {
    SetupControls& c = *parts_.controls;
    const InstallPage page = parts_.run->eInstall;
    AccessibleView view;
    view.designWidth = kWindowWidth;
    view.description = PageMessage();
    std::vector<AccessibleNode>& nodes = view.nodes;

    // Every control of every page, each in its place; the hidden ones say so.
    nodes.push_back(AccessibleNode{.key = kAccessibleProductImageKey,
                                   .role = AccessibleRole::Image,
                                   .name = GetProductInfo()->GetDisplayName(),
                                   .rect = c.productImage().GetRect(),
                                   .visible = c.productImage().IsVisible()});
    for (auto [control, key] : {std::pair{&c.versionLabel(), kAccessibleVersionKey},
                                std::pair{&c.countdownLabel(), kAccessibleCountdownKey}}) {
        std::string text = control->GetText();
        // A label with no text reads as hidden even when the control is shown, so a blank
        // countdown is not announced.
        const bool visible = control->IsVisible() && !text.empty();
        nodes.push_back(AccessibleNode{.key = key,
                                       .role = AccessibleRole::Label,
                                       .name = std::move(text),
                                       .rect = control->GetRect(),
                                       .visible = visible});
    }
    // The retry text has no control of its own. It uses a fixed rect and counts as shown only on
    // the retry page while the main button is shown.
    nodes.push_back(AccessibleNode{.key = kAccessibleRetryTextKey,
                                   .role = AccessibleRole::Label,
                                   .name = GetUIText(kTextDownloadFailed),
                                   .rect = kRetryTextRect,
                                   .visible = page == InstallPage::RetryPage && c.mainButton().IsVisible()});
    AccessibleNode progress{.key = kAccessibleProgressKey,
                            .role = AccessibleRole::ProgressBar,
                            .name = GetUIText(kTextProgressName),
                            .rect = kWaitingTextRect,
                            .visible = page == InstallPage::ProgressPage && !c.mainButton().IsVisible()};
    // Only a shown progress node gets its value and text; a hidden one keeps the node's defaults.
    if (progress.visible) {
        DescribeProgress(progress.value, progress.description);
    }
    nodes.push_back(std::move(progress));

    // The Tab order is the reading order of what can act.
    const KeyboardFocus* focus = parts_.focus;
    for (ButtonCtrlEx* control : c.TabOrder()) {
        // The null slot stands for the folder box, which is no button. It takes the accept box's
        // visibility and is focused when the focus object reports the text entry.
        if (control == nullptr) {
            const bool shown = c.acceptBox().IsVisible();
            nodes.push_back(AccessibleNode{.key = kAccessibleFolderBoxKey,
                                           .role = AccessibleRole::TextEntry,
                                           .name = GetUIText(kTextFolderBoxName),
                                           .rect = SetupControls::FolderBoxRect(),
                                           .visible = shown,
                                           .focusable = shown,
                                           .focused = shown && focus != nullptr && focus->OnTextEntry()});
            continue;
        }
        AccessibleNode node;
        const int id = control->GetId();
        if (id == kIdClose) {
            node = ControlNode(*control, AccessibleRole::PushButton, GetUIText(kTextCloseName));
        } else if (id == kIdMinimize) {
            node = ControlNode(*control, AccessibleRole::PushButton, GetUIText(kTextMinimizeName));
        } else if (id == kIdBrowse) {
            node = ControlNode(*control, AccessibleRole::PushButton, GetUIText(kTextBrowseName));
        } else if (id == kIdCustom) {
            node = ControlNode(*control, AccessibleRole::ToggleButton, control->GetText());
        } else if (id == kIdAccept || id == kIdDesktop || id == kIdJoin) {
            node = ControlNode(*control, AccessibleRole::CheckBox, control->GetText());
        } else if (id == kIdLicenceLink || id == kIdExperienceLink) {
            node = ControlNode(*control, AccessibleRole::Link, control->GetText());
        } else {
            // The main button reads as a link on the finish page, where it looks like one.
            node = ControlNode(*control,
                               page == InstallPage::FinishPage ? AccessibleRole::Link : AccessibleRole::PushButton,
                               control->GetText());
        }
        // Only check-button controls report a checked state; for plain buttons and links the cast
        // gives null.
        if (auto* box = dynamic_cast<const CheckButtonCtrl*>(control)) {
            node.checked = box->GetChecked();
        }
        node.visible = control->IsVisible();
        // A hidden control is neither focusable nor focused, whatever the focus object says.
        node.focusable = node.visible && control->IsEnabled();
        node.focused = node.visible && focus != nullptr && focus->Focused() == control;
        nodes.push_back(std::move(node));
    }
    return view;
}

ButtonCtrlEx* SetupAccessible::ActingControl(int key) const {
    for (ButtonCtrlEx* control : parts_.controls->TabOrder()) {
        // Keys are control ids. The folder box's null slot is skipped, so its key never acts or
        // takes focus through here.
        if (control != nullptr && control->GetId() == key && control->IsVisible() && control->IsEnabled()) {
            return control;
        }
    }
    return nullptr;
}

bool SetupAccessible::DoAccessibleAction(int key) {
    ButtonCtrlEx* control = ActingControl(key);
    if (control == nullptr) {
        return false;
    }
    PressControl(*control);
    return true;
}

bool SetupAccessible::FocusAccessible(int key) {
    ButtonCtrlEx* control = ActingControl(key);
    // False when the window has no focus object yet, when the key names no acting control, or when
    // the focus object refuses.
    return parts_.focus != nullptr && control != nullptr && parts_.focus->Focus(control);
}
