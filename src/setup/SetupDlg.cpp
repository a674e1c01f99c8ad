/*
 * Builds the setup window and drives it: OnInitDialog creates the controls, painter, keyboard
 * focus, accessibility tree, reporter and InstallSequence, then starts the refresh thread and the
 * countdown timer. Window messages, commands, keys and mouse events arrive on the window thread
 * and are passed to the controls, the focus and the painter. The run's shared state lives in run_
 * (SetupRun): the refresh thread reads the page to pace painting, and the install worker started
 * by OnBtnInstall reports layout changes through UpdateCtrlStatus, which posts kMsgPageShown back
 * to the window thread. Every thread started here is joined by JoinThreads before the members it
 * uses go away.
 */
#include "setup/SetupDlg.h"

#include <chrono>

#include "app/i18n/UITexts.h"
#include "app/log/ILog.h"
#include "app/product/IProductInfo.h"
#include "app/product/ProductConstants.h"
#include "install/PreviousInstall.h"
#include "install/UninstallEntry.h"
#include "install/UninstallKey.h"
#include "setup/ExitSequence.h"
#include "setup/FinishLaunch.h"
#include "setup/PreInstallChecks.h"
#include "system/MachineIdentity.h"
#include "system/TextUtil.h"

namespace {

// Resource id handed to SetIcon in OnInitDialog.
constexpr int kWindowIconId = 107;
// Refresh loop pause per page: 10 ms on the progress page (up to about 100 refreshes a second), 50
// ms otherwise (about 20).
constexpr std::uint32_t kProgressRefreshMs = 10;
constexpr std::uint32_t kIdleRefreshMs = 50;

// The bitness is stored as 1 or 0; readers test it against 0.
PackageInfo PackageInfoFromProfile(const IProductInfo& profile) {
    PackageInfo info = MakeFreshPackageInfo();
    info.x64 = profile.IsX64() ? 1 : 0;
    SetPackageInfoText(info.displayName, profile.GetDisplayName());
    SetPackageInfoText(info.folderName, profile.GetShortName());
    SetPackageInfoText(info.productName, profile.GetProductName());
    SetPackageInfoText(info.version, profile.GetVersion());
    SetPackageInfoText(info.publisher, profile.GetPublisher());
    return info;
}

}  // namespace

// The window starts at the 622 by 405 design size; SetOptionsExpanded later switches between that
// height and 580.
SetupDlg::SetupDlg(SetupPorts ports) : ports_(std::move(ports)) {
    useDesignSize_ = true;
    designWidth_ = kWindowWidth;
    designHeight_ = kWindowHeight;
    endDialogMask_ = 0;  // Enter and Escape do nothing in the setup window
}

SetupDlg::~SetupDlg() { JoinThreads(); }

// Quit comes first so RefreshLoop's wait returns and its loop ends; threads already joined fail
// joinable() and are skipped, so a derived destructor's call followed by this one's joins each
// thread once.
void SetupDlg::JoinThreads() {
    run_.Quit();
    if (painter_) {
        painter_->StopRenderThread();
    }
    for (std::thread* t : {&refreshThread_, &startReportThread_, &installWorker_}) {
        if (t->joinable()) {
            t->join();
        }
    }
    downloader_.DisposeAndWait();
}

// The key name comes from the product name, passed through the virtual MakeKeyName, which by
// default returns it unchanged.
std::string SetupDlg::GetUninstallKeyName() {
    return MakeKeyName(PackageInfoText(run_.GetPackageInfo().productName));
}

bool SetupDlg::OnInitDialog(IWindowHost* window) {
    // A uuid set before initialisation is kept; one is generated only when none exists.
    if (run_.ProcessUuid().empty()) {
        run_.SetProcessUuid(NewGuidText());
    }
    if (window != nullptr) {
        // The options panel makes the window taller; on a small screen the
        // whole window is shown smaller so that it still fits.
        window->SetLargestSize(kWindowWidth, kWindowExpandedHeight);
    }
    // From here on window_ is used, and it is checked for null each time, so the dialog also runs
    // without a window.
    CommonDlg::OnInitDialog(window);
    const IProductInfo& profile = *GetProductInfo();
    if (window_ != nullptr) {
        window_->SetTitle(profile.GetDisplayName() + " Installer");
        window_->SetIcon(kWindowIconId);
    }
    run_.SetPackagePath("");
    SelectLanguage(profile.GetDisplayName(), 0);
    run_.SetPackageInfo(PackageInfoFromProfile(profile));

    // If the read leaves options at -1, every bit is set, so InitControls starts both the desktop
    // and programme boxes checked.
    std::int32_t options = -1;
    const std::string keyName = profile.GetShortName();
    ReadUninstallDword(keyName, kSetupOptionsValueName, options);
    run_.setupOptions = options;
    LogPrintf("Read Setup Cfg Flag : %d, root(%s), key(%s).\n", options, keyName.c_str(), kSetupOptionsValueName);

    // Must precede the refresh thread: RefreshLoop calls painter_ without a null check, and
    // InitControls creates it.
    InitControls();
    controls_->versionLabel().SetText(profile.GetVersionLabel());
    controls_->versionLabel().SetVisible(true);

    refreshThread_ = std::thread([this] { RefreshLoop(); });
    // The tags are read before CreateReporter, which passes their option and source to the
    // reporter.
    tags_ = ports_.installerTags();

    // The reporter reads the installer version text the label loads, so the
    // label is loaded first, here: a thread of its own would only be waited for.
    LoadVersionLabel();
    CreateReporter();
    if (reporter_) {
        startReportThread_ = std::thread([this] { reporter_->SendStartReportRepeatedly(); });
    }
    // The callbacks let the worker relabel pages and read the boxes; reporter_ may be null here if
    // createReporter returned none.
    sequence_ = std::make_unique<InstallSequence>(InstallContext{
        .ports = &ports_,
        .run = &run_,
        .window = window_,
        .reporter = reporter_.get(),
        .downloader = &downloader_,
        .tags = tags_,
        .updateCtrlStatus = [this](int layout) { UpdateCtrlStatus(layout); },
        .uninstallKeyName = [this] { return GetUninstallKeyName(); },
        .desktopChecked = [this] { return controls_->desktopBox().GetChecked(); },
        .joinChecked = [this] { return controls_->joinBox().GetChecked(); }});
    // The countdown starts only once sequence_ and painter_ exist, because its last tick calls
    // OnBtnInstall, which uses both.
    if (window_ != nullptr) {
        window_->SetTimer(kCountdownTimerId, kCountdownPeriodMs);
    }
    return true;
}

void SetupDlg::InitControls() {
    const PackageInfo info = run_.GetPackageInfo();
    ControlSetup setup;
    setup.dpi = GetDpiX();
    // Five layout widths of the selected language are handed to the controls.
    for (int i = 0; i < 5; ++i) {
        setup.layoutWidths[i] = GetLayoutWidth(i);
    }
    const std::int32_t options = run_.setupOptions;
    // Each option bit maps to one box's starting check state.
    setup.desktopChecked = (options & kOptionDesktopShortcut) != 0;
    setup.joinChecked = (options & kOptionJoinProgramme) != 0;
    setup.productImageId = GetProductInfo()->GetImageId();
    setup.productImageId2 = GetProductInfo()->GetImageId2();
    controls_ = std::make_unique<SetupControls>(this, setup);

    // The folder is proposed from the old install path found under the uninstall key, the
    // package's folder name and its bitness.
    run_.SetInstallFolder(ProposeInstallFolder(FindOldInstallPath(GetUninstallKeyName()),
                                               PackageInfoText(info.folderName), info.x64 != 0));
    if (window_ != nullptr) {
        window_->CreateTextEntry(SetupControls::FolderBoxRect(), controls_->folderBoxFont(), run_.InstallFolder());
    }
    // Applied on the controls directly: painter_ does not exist yet, and no kMsgPageShown is
    // posted for the first page.
    controls_->UpdateCtrlStatus(kLayoutStart, run_.installSucceeded);
    // Collapsing sets the client height to 405 and hides the text entry; with false the countdown
    // timer is left running.
    SetOptionsExpanded(false);
    // The folder box is a stop of its own while the options panel shows it.
    focus_ = std::make_unique<KeyboardFocus>(
        controls_->TabOrder(),
        KeyboardFocus::TextEntryStop{
            .available = [this] { return window_ != nullptr && window_->HasTextEntry() && controls_->acceptBox().IsVisible(); },
            .focus = [this](bool focused) {
                if (window_ != nullptr) {
                    window_->FocusTextEntry(focused);
                }
            }});
    accessible_ = std::make_unique<SetupAccessible>(SetupAccessibleParts{
        .controls = controls_.get(), .run = &run_, .downloader = &downloader_, .focus = focus_.get()});
    if (window_ != nullptr) {
        window_->SetAccessibleContent(accessible_.get());
    }
    // The painter is built last and without a reporter; CreateReporter hands it one afterwards.
    painter_ = std::make_unique<SetupPainter>(PainterParts{.run = &run_,
                                                           .controls = controls_.get(),
                                                           .downloader = &downloader_,
                                                           .ports = &ports_,
                                                           .window = window_,
                                                           .dpi = GetDpiX()});
}

// On a failed load the retry layout is shown and the installer version text stays unset, so the
// reporter gets whatever it held before.
void SetupDlg::LoadVersionLabel() {
    std::string text;
    if (!ports_.loadVersionText(GetProductInfo()->IsX64(), text)) {
        UpdateCtrlStatus(kLayoutRetry);
        return;
    }
    // Texts of five characters or fewer are ignored, leaving the label set from the profile. The
    // label gets "official" replaced by UI text 52, while run_ keeps the unreplaced text for the
    // reporter.
    if (text.size() > 5) {
        controls_->versionLabel().SetText(ReplaceAll(text, "official", GetUIText(52)));
        run_.SetInstallerVersionText(text);
    }
}

// painter_ already exists here, so it receives the reporter for the progress reports made while
// the download page is painted.
void SetupDlg::CreateReporter() {
    reporter_ = ports_.createReporter(ReporterInputs{.uuid = run_.ProcessUuid(),
                                                     .option = tags_.option,
                                                     .source = tags_.source,
                                                     .appVersion = run_.InstallerVersionText(),
                                                     .logPath = GetLog().GetPath()});
    if (painter_) {
        painter_->SetReporter(reporter_.get());
    }
}

void SetupDlg::RefreshLoop() {
    while (!run_.Quitting()) {
        painter_->OnRefresh();
        // WaitForQuit returns the pause length for the current page.
        run_.WaitForQuit(run_.eInstall == InstallPage::ProgressPage ? kProgressRefreshMs : kIdleRefreshMs);
    }
}

void SetupDlg::OnPaint() {
    if (painter_) {
        painter_->OnPaint();
    }
}

LRESULT SetupDlg::DialogProc(IWindowHost* window, unsigned message, WPARAM wparam, LPARAM lparam) {
    const LRESULT result = CommonDlg::DialogProc(window, message, wparam, lparam);
    // Whatever reached the window may have changed its looks (a hover, a
    // press, a key, a command, a tick of the countdown): the still pages are
    // composed again. Marked after the handling, so a paint in between never
    // records the old looks as current.
    if (painter_) {
        painter_->MarkChanged();
    }
    return result;
}

LRESULT SetupDlg::HandleMessage(unsigned message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CLOSE:
        OnClose();
        return 0;
    // Returning 1 marks the background as handled, so nothing is erased between presented frames.
    case WM_ERASEBKGND:
        return 1;
    case WM_TIMER:
        OnTimer(static_cast<int>(wparam));
        return 0;
    case WM_KEYDOWN:
        return OnKeyDown(wparam, lparam);
    case kMsgPageShown:
        OnPageShown(static_cast<int>(wparam));
        return 0;
    case WM_LBUTTONDOWN:
        // A press first moves the keyboard focus to the pressed point, then is routed like the
        // other mouse messages.
        if (focus_) {
            focus_->OnMousePress(PointParamX(lparam), PointParamY(lparam));
        }
        [[fallthrough]];
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
        // The list is fixed when the controls are built; a handler that
        // changes the page only shows, hides or relabels its members.
        return controls_ ? RouteMouse(message, wparam, lparam) : 0;
    default:
        return 0;
    }
}

LRESULT SetupDlg::RouteMouse(unsigned message, WPARAM wparam, LPARAM lparam) {
    const LRESULT taken = mouse_.Route(controls_->mouseList(), message, wparam, lparam);
    // Only a button release that a control took is treated as a click worth re-reading.
    if (message == WM_LBUTTONUP && taken != 0 && window_ != nullptr) {
        window_->AccessibleChanged();  // a click may have toggled or relabelled something
    }
    return taken;
}

void SetupDlg::ToggleCheck(CheckButtonCtrlEx& box) { box.SetChecked(!box.GetChecked()); }

LRESULT SetupDlg::OnKeyDown(WPARAM key, LPARAM modifiers) {
    if (!focus_) {
        return 0;
    }
    if (window_ != nullptr) {
        // The text entry's real focus is synced in first so that Tab moves on from where the focus
        // actually is.
        focus_->SyncTextEntry(window_->TextEntryHasFocus());
    }
    const bool taken = focus_->OnKey(key, modifiers);
    if (taken && window_ != nullptr) {
        window_->AccessibleChanged();
    }
    return taken ? 1 : 0;
}

// Runs on the window thread for each kMsgPageShown, whichever thread posted it.
void SetupDlg::OnPageShown(int layout) {
    if (focus_) {
        focus_->FocusFirst();
    }
    if (window_ == nullptr) {
        return;
    }
    window_->AccessibleChanged();
    // The start page needs no words: the window itself appears with it.
    if (layout != kLayoutStart && accessible_) {
        const std::string message = accessible_->PageMessage();
        if (!message.empty()) {
            window_->Announce(message);
        }
    }
}

LRESULT SetupDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
    // The command id is the low word of wparam.
    const int id = static_cast<int>(wparam & 0xFFFF);
    switch (id) {
    case kIdClose:
        OnBtnClose();
        return 1;
    case kIdMinimize:
        if (window_ != nullptr) {
            window_->Minimize();
        }
        return 1;
    case kIdMainButton:
        OnBtnInstall();
        return 1;
    case kIdCustom:
        ToggleCheck(controls_->customToggle());
        SetOptionsExpanded(controls_->customToggle().GetChecked());
        return 1;
    case kIdAccept:
        ToggleCheck(controls_->acceptBox());
        // Unchecking the accept box disables the main button, so no installation can be started
        // without it.
        controls_->mainButton().SetEnabled(controls_->acceptBox().GetChecked());
        return 1;
    case kIdLicenceLink:
        OpenProductPage(product::LicenceAgreementAddress());
        return 1;
    case kIdBrowse:
        OnBtnBrower();
        return 1;
    case kIdDesktop:
        ToggleCheck(controls_->desktopBox());
        // The box states are mirrored into run_; OnBtnInstall also rebuilds setupOptions from
        // them.
        run_.createDesktop = controls_->desktopBox().GetChecked();
        return 1;
    case kIdJoin:
        ToggleCheck(controls_->joinBox());
        run_.addPlan = controls_->joinBox().GetChecked();
        return 1;
    case kIdExperienceLink:
        OpenProductPage(product::ExperienceProgrammeAddress());
        return 1;
    default:
        return CommonDlg::OnCommand(wparam, lparam);
    }
}

void SetupDlg::OpenProductPage(const std::string& base) {
    const std::string address = base + PackageInfoText(run_.GetPackageInfo().version);
    if (window_ != nullptr) {
        // The reporter may decorate the address; without one the plain address opens.
        window_->OpenUrl(reporter_ ? reporter_->DecorateLink(address) : address);
    }
}

void SetupDlg::OnTimer(int id) {
    if (id == kCountdownTimerId) {
        OnCountdownTick();
    }
}

// The label shows the current value, then the count drops; installation starts when it goes below
// zero. With countdown 3, ticks show 3, 2, 1 and 0, and the fourth tick takes it to -1 and
// installs, about four seconds in.
void SetupDlg::OnCountdownTick() {
    if (controls_) {
        controls_->countdownLabel().SetText(
            ReplaceAll(GetUIText(50), "XXX", std::to_string(run_.countdown.load())));
    }
    if (window_ != nullptr) {
        window_->AccessibleChanged();  // the countdown label reads the new number
    }
    if (--run_.countdown < 0) {
        if (window_ != nullptr) {
            window_->KillTimer(kCountdownTimerId);
        }
        run_.autoInstall = true;
        OnBtnInstall();
    }
}

// Collapsing never restarts the timer, so once opened the countdown stays stopped.
void SetupDlg::SetOptionsExpanded(bool expanded) {
    if (expanded && window_ != nullptr) {
        // Opening the options stops the countdown for good.
        window_->KillTimer(kCountdownTimerId);
    }
    if (expanded) {
        controls_->countdownLabel().SetVisible(false);
    }
    controls_->ShowOptionsPanel(expanded);
    const int target = expanded ? kWindowExpandedHeight : kWindowHeight;
    run_.clientHeight = target;
    if (window_ != nullptr) {
        window_->ShowTextEntry(expanded);
        // The window is resized only when its height differs, so repeated calls do not move or
        // redraw it.
        if (window_->GetClientHeight() != target) {
            window_->ResizeKeepTopLeft(kWindowWidth, target);
        }
    }
}

// May run on the install worker: controls are relabelled and the painter marked here, while focus
// and announcement are left to the window thread through the posted message.
void SetupDlg::UpdateCtrlStatus(int layout) {
    if (controls_) {
        controls_->UpdateCtrlStatus(layout, run_.installSucceeded);
    }
    if (painter_) {
        painter_->MarkChanged();
    }
    if (window_ != nullptr) {
        window_->PostMessage(kMsgPageShown, static_cast<WPARAM>(layout), 0);
    }
}

void SetupDlg::OnBtnInstall() {
    // Stopping the timer first keeps a later tick from calling in again while this runs.
    if (window_ != nullptr) {
        window_->KillTimer(kCountdownTimerId);
    }
    const InstallPage page = run_.eInstall;
    LogPrintf("SetupDlg::OnBtnInstall, eInstall(%d).\n", static_cast<int>(page));
    // On the finish page the main button launches the installed product and closes the window.
    if (page == InstallPage::FinishPage) {
        run_.runApp = true;
        RunProduct(run_.InstalledPath(), BuildLaunchArguments(tags_), ports_);
        DialogProc(window_, WM_CLOSE, 0, 0);
        return;
    }
    if (page != InstallPage::StartPage && page != InstallPage::RetryPage) {
        LogPrintf("OnBtnInstall(what \?\?\?)");
        return;
    }
    const PackageInfo info = run_.GetPackageInfo();
    PreInstallChecks checks(ports_, window_, run_);
    // The typed folder wins over the stored one when a text entry exists.
    const std::string candidate =
        window_ != nullptr && window_->HasTextEntry() ? window_->GetTextEntryText() : run_.InstallFolder();
    if (!checks.CheckInstallPath(PreInstallChecks::Inputs{.productIs64 = info.x64 != 0,
                                                          .productName = PackageInfoText(info.productName),
                                                          .candidate = candidate})) {
        // A failed check leaves the page as it was, with the countdown already stopped.
        return;
    }
    LogPrintf("OnBtnInstall(OnInstall)");
    SetOptionsExpanded(false);
    controls_->customToggle().SetVisible(false);
    controls_->versionLabel().SetVisible(false);
    // Options are rebuilt from the boxes, so bits read from the uninstall key other than these two
    // are dropped.
    run_.setupOptions = (controls_->desktopBox().GetChecked() ? kOptionDesktopShortcut : 0) |
                        (controls_->joinBox().GetChecked() ? kOptionJoinProgramme : 0);
    // The progress layout is put in place now, not only by the render
    // thread's first frame, so no paint in between shows the retry picture.
    UpdateCtrlStatus(kLayoutProgress);
    // The page switches to progress only after the layout, then the render phase is set before the
    // render thread starts reading it.
    run_.eInstall = InstallPage::ProgressPage;
    run_.render.renderPhase = kRenderDownloading;
    painter_->StartRenderThread();
    // The previous worker has left the retry page behind it and is ending.
    if (installWorker_.joinable()) {
        installWorker_.join();
    }
    // Set before the thread starts so WaitForInstallWorker cannot see false before the worker has
    // begun.
    workerRunning_ = true;
    installWorker_ = std::thread([this] {
        sequence_->DoInstall();
        workerRunning_ = false;
    });
}

// Polls every 20 ms and does not join; with timeoutMs 0 it returns true only if no worker is
// running.
bool SetupDlg::WaitForInstallWorker(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (workerRunning_) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void SetupDlg::OnBtnBrower() {
    const std::optional<std::string> folder =
        BrowseInstallFolder(window_, run_.InstallFolder(), PackageInfoText(run_.GetPackageInfo().folderName));
    // A cancelled browse leaves both the stored folder and the text entry unchanged.
    if (!folder) {
        return;
    }
    run_.SetInstallFolder(*folder);
    if (window_ != nullptr) {
        window_->SetTextEntryText(*folder);
    }
}

void SetupDlg::OnBtnClose() {
    LogPrintf("OnBtnClose(user close)");
    // Sent through DialogProc so the close takes the same path as WM_CLOSE and the painter is
    // marked changed.
    DialogProc(window_, WM_CLOSE, 0, 0);
}

void SetupDlg::OnClose() {
    // While installing, RequestClose refuses, and only the log notes the request.
    if (!run_.RequestClose()) {
        LogPrintf("SetupDlg::OnClose, installing: the window closes when the installation has ended.\n");
        return;
    }
    RunExitSequence(window_, run_, reporter_.get(), ports_);
}
