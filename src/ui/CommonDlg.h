// The base of the installer's dialogs: turns the window's messages into a few
// overridable operations, centres the window at its DPI-scaled design size and
// lets the user drag the window by any point that no control takes.
#pragma once

#include <cstdint>

#include "ui/Canvas.h"
#include "ui/IWindowHost.h"
#include "ui/UiMessages.h"

class CommonDlg {
public:
    CommonDlg() = default;
    virtual ~CommonDlg() = default;
    CommonDlg(const CommonDlg&) = delete;
    CommonDlg& operator=(const CommonDlg&) = delete;

    virtual bool OnInitDialog(IWindowHost* window);
    virtual LRESULT DialogProc(IWindowHost* window, unsigned message, WPARAM wparam, LPARAM lparam);
    virtual LRESULT HandleMessage(unsigned message, WPARAM wparam, LPARAM lparam);
    virtual LRESULT OnCommand(WPARAM wparam, LPARAM lparam);
    virtual LRESULT SpareHook(std::uint32_t a, std::uint32_t b);
    virtual void OnPaint();
    virtual void OnCreate();
    virtual int GetDpiX();
    virtual int Scale(int value);
    virtual void FillSolid(Canvas& dc, const CommonRect& rect, COLORREF colour);

    // The window the dialog lives in; null before OnInitDialog.
    IWindowHost* Window() const { return window_; }
    int DesignWidth() const { return designWidth_; }
    int DesignHeight() const { return designHeight_; }

protected:
    IWindowHost* window_ = nullptr;  // borrowed: the host outlives the dialog's modal run
    bool useDesignSize_ = false;
    int designWidth_ = 0;
    int designHeight_ = 0;
    // Bit value 2: the OK command ends the dialog; bit value 1: Cancel does.
    std::uint32_t endDialogMask_ = 3;
};
