/*
 * A modal message box that builds its controls once at dialog init, routes mouse, key and command
 * messages to its two buttons, and shows a freshly composed frame after each wait of up to 30 ms
 * on a thread it owns. A click that closes runs WM_CLOSE, then OnClose, which stops the repaint
 * loop and waits up to a second, then IDCANCEL. Finish, also run by the destructor, joins the
 * thread. The window thread and the repaint thread share repaintMutex_, repaintWake_, closing_ and
 * repaintRunning_. A process-wide atomic pointer names the box currently shown.
 */
#include "ui/SkinMessageBox.h"

#include <chrono>

#include "app/i18n/UITexts.h"
#include "ui/BMData.h"
#include "ui/Canvas.h"
#include "ui/FocusRing.h"

namespace {

constexpr int kDesignWidth = 420;
constexpr int kDesignHeight = 210;
// The band covers rows 0..35 and the footer rows 156..209 of the 210 rows, so the message area
// (rows 36 to 156) lies exactly between them.
constexpr int kTitleBandHeight = 36;
constexpr int kFooterHeight = 54;
// The wait between paints, and the longest OnClose waits for the loop to stop.
constexpr auto kRepaintPeriod = std::chrono::milliseconds(30);
constexpr auto kCloseWait = std::chrono::milliseconds(1000);

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kTitleBand = RGB(74, 71, 181);
constexpr COLORREF kFooter = RGB(247, 251, 253);
constexpr COLORREF kMessageColour = RGB(55, 55, 55);

// Skin pictures of the box, by resource number.
constexpr int kCloseNormal = 179;
constexpr int kCloseHover = 178;
constexpr int kClosePressed = 180;
constexpr int kButtonNormal = 176;
constexpr int kButtonHover = 174;
constexpr int kButtonPressed = 177;
constexpr int kWarningIcon = 175;

// The message's area; its text sits in the middle of it as one block.
constexpr int kMessageLeft = 72;
constexpr int kMessageTop = 36;
constexpr int kMessageRight = 388;
constexpr int kMessageBottom = 156;
// The warning icon, 30 pixels square, beside the message block: centred on
// the block's middle line, which is the area's whatever the text's length.
constexpr int kIconSize = 30;
constexpr int kIconLeft = 32;
// (36 + 156) / 2 − 30 / 2 = 81, so the icon spans rows 81 to 111, around row 96, the message
// area's middle.
constexpr int kIconTop = (kMessageTop + kMessageBottom) / 2 - kIconSize / 2;

// Atomic, so Current and SetCurrent may be called from any thread.
std::atomic<SkinMessageBox*> g_current{nullptr};

// White text and bitmaps in every state; there is no disabled look.
void StyleBoxButton(ButtonCtrlEx& button, int id, const FontSpec* font, int normal, int hover, int pressed) {
    button.SetId(id);
    button.SetUseBitmap(1);
    button.SetFont(font);
    button.SetFontColor(kWhite);
    button.SetStateColors(kWhite, kWhite, kWhite, kWhite);
    button.SetStateBitmaps(LoadControlBitmap(normal), LoadControlBitmap(hover), LoadControlBitmap(pressed), nullptr);
}

}  // namespace

SkinMessageBox::SkinMessageBox(std::string title, std::string message, std::string buttonText)
    : title_(std::move(title)), message_(std::move(message)), buttonText_(std::move(buttonText)) {
    useDesignSize_ = true;
    designWidth_ = kDesignWidth;
    designHeight_ = kDesignHeight;
}

SkinMessageBox::~SkinMessageBox() {
    // Finish runs first, so the repaint thread, which draws through this box's controls, has ended
    // before any member is destroyed.
    Finish();
    // compare_exchange clears g_current only while it still points here; a box made current since
    // then stays current.
    SkinMessageBox* self = this;
    g_current.compare_exchange_strong(self, nullptr);  // never leave a dangling current box
}

SkinMessageBox* SkinMessageBox::Current() { return g_current.load(); }
void SkinMessageBox::SetCurrent(SkinMessageBox* box) { g_current = box; }

bool SkinMessageBox::OnInitDialog(IWindowHost* window) {
    CommonDlg::OnInitDialog(window);
    // The controls double as an opened flag; a second init would otherwise make a second set and
    // start a second repaint thread.
    if (titleText_ != nullptr) {
        return true;  // already open
    }
    font_ = FontSpec{"微软雅黑", FontHeightFromPixels(14, GetDpiX()), 400, false};

    titleText_ = std::make_unique<StaticCtrl>(this, 10, 5, 320, 30);
    titleText_->SetFont(&font_);
    titleText_->SetFontColor(kWhite);
    titleText_->SetTextFormat(DT_VCENTER | DT_SINGLELINE);
    titleText_->SetText(title_);

    // The close glyph sits in the band's top-right corner, 17 × 21 design pixels.
    closeButton_ = std::make_unique<ButtonCtrlEx>(this, 401, 0, 418, 21);
    StyleBoxButton(*closeButton_, kMsgBoxCloseId, &font_, kCloseNormal, kCloseHover, kClosePressed);

    icon_ = std::make_unique<StaticCtrl>(this, kIconLeft, kIconTop, kIconLeft + kIconSize, kIconTop + kIconSize);
    icon_->SetUseBitmap(1);
    icon_->SetStateBitmaps(LoadControlBitmap(kWarningIcon), nullptr, nullptr, nullptr);

    messageText_ = std::make_unique<StaticCtrl>(this, kMessageLeft, kMessageTop, kMessageRight, kMessageBottom);
    messageText_->SetFont(&font_);
    messageText_->SetFontColor(kMessageColour);
    messageText_->SetStateColors(kMessageColour, kMessageColour, kMessageColour, kMessageColour);
    messageText_->SetTextFormat(DT_EDITCONTROL | DT_WORDBREAK);
    messageText_->SetText(message_);

    // One button, centred under the message.
    firstButton_ = std::make_unique<ButtonCtrlEx>(this, 160, 167, 260, 199);
    StyleBoxButton(*firstButton_, kMsgBoxFirstButtonId, &font_, kButtonNormal, kButtonHover, kButtonPressed);
    firstButton_->SetText(buttonText_);

    // Both lists hold raw pointers into the unique_ptr members, valid for the box's life. The
    // drawn list puts the buttons after the texts, so they are drawn over them.
    mouseControls_ = {closeButton_.get(), firstButton_.get()};
    drawnControls_ = {titleText_.get(), icon_.get(), messageText_.get()};
    drawnControls_.insert(drawnControls_.end(), mouseControls_.begin(), mouseControls_.end());
    // This order is the keyboard order KeyboardFocus is given: the button, then the close glyph.
    focus_ = std::make_unique<KeyboardFocus>(std::vector<ButtonCtrlEx*>{firstButton_.get(), closeButton_.get()});
    if (window_ != nullptr) {
        window_->SetAccessibleContent(this);
    }

    // Set before the thread starts, so an OnClose that arrives at once still waits for the loop to
    // end instead of finding it already stopped.
    repaintRunning_ = true;
    repaintThread_ = std::thread([this] { RepaintLoop(); });
    return true;
}

// Each button judges from the point whether the event is its own; the sum is nonzero when any took
// it.
int SkinMessageBox::OfferLButtonDown(int x, int y) {
    int taken = 0;
    for (ButtonCtrlEx* control : mouseControls_) {
        taken += control->OnLButtonDown(x, y);
    }
    return taken;
}

int SkinMessageBox::OfferLButtonUp(int x, int y) {
    int taken = 0;
    for (ButtonCtrlEx* control : mouseControls_) {
        taken += control->OnLButtonUp(x, y);
    }
    return taken;
}

LRESULT SkinMessageBox::HandleMessage(unsigned message, WPARAM wparam, LPARAM lparam) {
    const int x = PointParamX(lparam);
    const int y = PointParamY(lparam);
    switch (message) {
    case WM_CLOSE:
        OnClose();
        // What a dialog does with a close it did not refuse: it is cancelled,
        // and the cancel command ends the modal run.
        return DialogProc(window_, WM_COMMAND, IDCANCEL, 0);
    case WM_ERASEBKGND:
        // Nonzero reports the background as erased; every pixel comes from the composed frame.
        return 1;
    case WM_MOUSEMOVE:
        // A press is offered again on every move with the button down, so
        // leaving a button and coming back re-arms it.
        if ((wparam & MK_LBUTTON) != 0 || buttonHeld_.load()) {
            OfferLButtonDown(x, y);
        } else {
            OfferLButtonUp(x, y);
        }
        for (ButtonCtrlEx* control : mouseControls_) {
            control->OnMouseMove(x, y);
        }
        return 0;
    case WM_LBUTTONDOWN:
        buttonHeld_ = true;
        if (focus_) {
            // The keyboard focus learns of the press before the buttons see it.
            focus_->OnMousePress(x, y);
        }
        return OfferLButtonDown(x, y);
    case WM_KEYDOWN:
        return OnKeyDown(wparam, lparam);
    case WM_LBUTTONUP:
        buttonHeld_ = false;
        return OfferLButtonUp(x, y);
    default:
        return 0;
    }
}

LRESULT SkinMessageBox::OnCommand(WPARAM wparam, LPARAM lparam) {
    // The close glyph, 1626, and 1628 up to the second button's id all close the box through
    // WM_CLOSE, which stops the repaint loop before cancelling; other ids go to the base dialog.
    if (wparam == kMsgBoxCloseId || wparam == 1626 || (wparam >= 1628 && wparam <= kMsgBoxSecondButtonId)) {
        DialogProc(window_, WM_CLOSE, 0, 0);
        return 1;
    }
    return CommonDlg::OnCommand(wparam, lparam);
}

LRESULT SkinMessageBox::OnKeyDown(WPARAM key, LPARAM modifiers) {
    if (!focus_) {
        return 0;
    }
    const bool taken = focus_->OnKey(key, modifiers);
    if (taken && window_ != nullptr) {
        window_->AccessibleChanged();
    }
    // A 0 hands back a key the focus did not take, so Enter and Escape can still become IDOK and
    // IDCANCEL.
    return taken ? 1 : 0;
}

// Keys are command ids. Only the two buttons are searched, so the message label's key 1 never
// matches and its action fails.
ButtonCtrlEx* SkinMessageBox::ButtonByKey(int key) const {
    for (ButtonCtrlEx* button : mouseControls_) {
        if (button->GetId() == key && button->IsVisible() && button->IsEnabled()) {
            return button;
        }
    }
    return nullptr;
}

AccessibleView SkinMessageBox::DescribeAccessible() {
    AccessibleView view;
    view.role = AccessibleWindowRole::Alert;
    view.name = title_;
    view.description = message_;
    view.designWidth = designWidth_;
    // Before OnInitDialog there are no controls, so the alert carries its name and description
    // without nodes.
    if (titleText_ == nullptr) {
        return view;
    }
    const CommonCtrl* focused = focus_ ? focus_->Focused() : nullptr;
    view.nodes.push_back(AccessibleNode{.key = 1, .role = AccessibleRole::Label, .name = message_,
                                        .rect = messageText_->GetRect()});
    // The close glyph has no text of its own, so its name comes from the UI texts.
    const std::pair<ButtonCtrlEx*, std::string> buttons[] = {{firstButton_.get(), buttonText_},
                                                             {closeButton_.get(), GetUIText(kTextCloseName)}};
    for (const auto& [button, name] : buttons) {
        view.nodes.push_back(AccessibleNode{.key = button->GetId(),
                                            .role = AccessibleRole::PushButton,
                                            .name = name,
                                            .rect = button->GetRect(),
                                            .enabled = button->IsEnabled(),
                                            .focusable = true,
                                            .focused = focused == button});
    }
    return view;
}

bool SkinMessageBox::DoAccessibleAction(int key) {
    ButtonCtrlEx* button = ButtonByKey(key);
    if (button == nullptr) {
        return false;
    }
    PressControl(*button);
    return true;
}

bool SkinMessageBox::FocusAccessible(int key) {
    ButtonCtrlEx* button = ButtonByKey(key);
    return button != nullptr && focus_ && focus_->Focus(button);
}

std::shared_ptr<PixelBuffer> SkinMessageBox::ComposeFrame() const {
    if (titleText_ == nullptr) {
        return nullptr;
    }
    // A white buffer of the design size at scale 1. The band and footer are filled before the
    // controls, so the text lands on them.
    auto frame = std::make_shared<PixelBuffer>(designWidth_, designHeight_, ColorToPixel(kWhite));
    Canvas dc(*frame);
    dc.FillRect(CommonRect(0, 0, designWidth_, kTitleBandHeight), kTitleBand);
    dc.FillRect(CommonRect(0, designHeight_ - kFooterHeight, designWidth_, designHeight_), kFooter);
    for (CommonCtrl* control : drawnControls_) {
        control->Draw(&dc);
    }
    // Rings are drawn after every control, so no control covers one.
    for (const CommonCtrl* control : mouseControls_) {
        DrawFocusRing(dc, *control);
    }
    return frame;
}

void SkinMessageBox::OnPaint() {
    // window_ is read once, so the check and the call see the same pointer, though this runs on
    // the repaint thread.
    IWindowHost* window = window_;
    std::shared_ptr<PixelBuffer> frame = ComposeFrame();
    if (window != nullptr && frame != nullptr) {
        window->PresentFrame(std::move(frame));
    }
}

LRESULT SkinMessageBox::OnClose() {
    closing_ = true;
    std::unique_lock<std::mutex> lock(repaintMutex_);
    repaintWake_.notify_all();
    // Bounded: a paint stuck elsewhere must not keep the box open. Finish joins
    // the thread for good before the box is destroyed.
    repaintWake_.wait_for(lock, kCloseWait, [this] { return !repaintRunning_.load(); });
    return 0;
}

void SkinMessageBox::Finish() {
    {
        // closing_ is set under the mutex, so the loop cannot test it, miss the notify, and sleep
        // a full period before noticing.
        std::lock_guard<std::mutex> lock(repaintMutex_);
        closing_ = true;
        repaintWake_.notify_all();
    }
    // Not joinable when the thread was never started or is already joined, which makes a second
    // call harmless.
    if (repaintThread_.joinable()) {
        repaintThread_.join();
    }
}

void SkinMessageBox::RepaintLoop() {
    std::unique_lock<std::mutex> lock(repaintMutex_);
    while (!closing_.load()) {
        // The mutex is released while painting, so OnClose and Finish can signal without waiting
        // for a frame to finish.
        lock.unlock();
        OnPaint();
        lock.lock();
        // Returns early once closing_ is true; otherwise, after 30 ms, the loop paints again.
        repaintWake_.wait_for(lock, kRepaintPeriod, [this] { return closing_.load(); });
    }
    // Cleared and announced with the mutex held, which ends OnClose's wait.
    repaintRunning_ = false;
    repaintWake_.notify_all();
}
