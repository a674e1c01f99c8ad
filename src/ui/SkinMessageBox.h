// The installer's own message box: a coloured title band with the title and a
// close glyph, a warning icon beside the message, and one button in a light
// footer, 420 × 210 design pixels. It repaints itself every 30 ms from a
// thread of its own while it is open.
//
// Life of a box (the window host's ShowSkinMessageBox does this):
//   SkinMessageBox box(title, message, buttonText);
//   SkinMessageBox::SetCurrent(&box);
//   run it modally (WM_INITDIALOG starts the repaint thread);
//   box.Finish();                 // stops and joins the repaint thread
//   SkinMessageBox::SetCurrent(nullptr);
// Finish is also called by the destructor, so the repaint thread is always
// joined before the box goes away, however the modal run ended.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ui/AccessibleContent.h"
#include "ui/ButtonCtrlEx.h"
#include "ui/CommonDlg.h"
#include "ui/FontSpec.h"
#include "ui/KeyboardFocus.h"
#include "ui/PixelBuffer.h"
#include "ui/StaticCtrl.h"

// Command ids the box's controls send.
inline constexpr int kMsgBoxCloseId = 1612;
inline constexpr int kMsgBoxFirstButtonId = 1629;
inline constexpr int kMsgBoxSecondButtonId = 1630;

// Screen readers meet it as an alert: its title, its message and its button.
// The keyboard focus starts on the button; Tab reaches the close glyph.
class SkinMessageBox : public CommonDlg, public IAccessibleContent {
public:
    SkinMessageBox(std::string title, std::string message, std::string buttonText);
    ~SkinMessageBox() override;

    // Centres the window, creates the controls, starts the repaint thread.
    bool OnInitDialog(IWindowHost* window) override;
    // Mouse routing to the buttons, erase suppression, WM_CLOSE.
    LRESULT HandleMessage(unsigned message, WPARAM wparam, LPARAM lparam) override;
    // The close glyph and the buttons close the box.
    LRESULT OnCommand(WPARAM wparam, LPARAM lparam) override;
    // Composes a frame and hands it to the window. Any thread.
    void OnPaint() override;
    // Stops the repaint loop and waits for it (at most 1000 ms); returns 0.
    virtual LRESULT OnClose();

    // Stops the repaint thread and joins it. Idempotent; the destructor calls it.
    void Finish();
    // The frame OnPaint shows: design width × design height. Null before
    // OnInitDialog made the controls.
    std::shared_ptr<PixelBuffer> ComposeFrame() const;
    bool RepaintThreadRunning() const { return repaintRunning_.load(); }

    // IAccessibleContent, window thread.
    AccessibleView DescribeAccessible() override;
    bool DoAccessibleAction(int key) override;
    bool FocusAccessible(int key) override;

    // The one open box, or null. Set by whoever runs the box modally.
    static SkinMessageBox* Current();
    static void SetCurrent(SkinMessageBox* box);

private:
    void RepaintLoop();
    // Offers a mouse event to every button; returns the sum of their answers.
    int OfferLButtonDown(int x, int y);
    int OfferLButtonUp(int x, int y);
    LRESULT OnKeyDown(WPARAM key, LPARAM modifiers);
    ButtonCtrlEx* ButtonByKey(int key) const;

    std::string title_;
    std::string message_;
    std::string buttonText_;

    FontSpec font_;  // one font for every text of the box, sized in OnInitDialog
    std::unique_ptr<ButtonCtrlEx> closeButton_;
    std::unique_ptr<ButtonCtrlEx> firstButton_;
    std::unique_ptr<StaticCtrl> titleText_;
    std::unique_ptr<StaticCtrl> icon_;
    std::unique_ptr<StaticCtrl> messageText_;
    std::vector<ButtonCtrlEx*> mouseControls_;  // borrowed from the members above
    std::vector<CommonCtrl*> drawnControls_;    // borrowed from the members above
    std::unique_ptr<KeyboardFocus> focus_;      // made with the controls

    std::atomic<bool> buttonHeld_{false};
    std::atomic<bool> closing_{false};
    std::atomic<bool> repaintRunning_{false};
    std::mutex repaintMutex_;
    std::condition_variable repaintWake_;
    std::thread repaintThread_;
};
