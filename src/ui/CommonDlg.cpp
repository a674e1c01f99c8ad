/*
 * Routes the window's messages for a dialog. DialogProc first offers every message to
 * HandleMessage, then handles a few messages itself and returns HandleMessage's result for most of
 * the others. The default hooks do nothing and return 0, so a derived dialog overrides only what
 * it needs. Sizes go through Scale, which converts design pixels by the host's DPI.
 */
#include "ui/CommonDlg.h"

bool CommonDlg::OnInitDialog(IWindowHost* window) {
    // The host is stored even when it is null; the dialog then skips centring.
    window_ = window;
    if (window_ == nullptr) {
        return true;
    }
    if (useDesignSize_) {
        window_->CenterAtSize(Scale(designWidth_), Scale(designHeight_));
    }
    return true;
}

LRESULT CommonDlg::DialogProc(IWindowHost* window, unsigned message, WPARAM wparam, LPARAM lparam) {
    LRESULT r = HandleMessage(message, wparam, lparam);
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(window);
        return 1;
    case WM_COMMAND: {
        const auto id = static_cast<int>(wparam & 0xFFFF);
        // The low 16 bits of wparam are the command id. With the default mask 3, both OK and
        // Cancel end the dialog before OnCommand sees them; with mask 2, only OK does.
        if ((id == IDOK && (endDialogMask_ & 2u) != 0) || (id == IDCANCEL && (endDialogMask_ & 1u) != 0)) {
            if (window_ != nullptr) {
                window_->EndDialog(0);
            }
            return 1;
        }
        return OnCommand(wparam, lparam);
    }
    case WM_LBUTTONDOWN:
        if (window_ != nullptr) {
            // A nonzero result from HandleMessage means a control took the press; 0 lets the user
            // drag the window.
            if (r != 0) {
                window_->SetCapture();  // a control took the press: keep the mouse until release
            } else {
                window_->BeginMove(PointParamX(lparam), PointParamY(lparam));
            }
        }
        return r;
    case WM_LBUTTONUP:
        if (window_ != nullptr) {
            window_->ReleaseCapture();
        }
        return r;
    case WM_CREATE:
        OnCreate();
        return 1;
    case WM_PAINT:
        OnPaint();
        return r;
    default:
        return r;
    }
}

LRESULT CommonDlg::HandleMessage(unsigned, WPARAM, LPARAM) { return 0; }
LRESULT CommonDlg::OnCommand(WPARAM, LPARAM) { return 0; }
LRESULT CommonDlg::SpareHook(std::uint32_t, std::uint32_t) { return 0; }
void CommonDlg::OnPaint() {}
void CommonDlg::OnCreate() {}

int CommonDlg::GetDpiX() { return window_ != nullptr ? window_->GetDpi() : 96; }

// 200 design pixels at 144 dpi give 300; the division truncates, so 101 at 120 dpi gives 126.
int CommonDlg::Scale(int value) { return value * GetDpiX() / 96; }

void CommonDlg::FillSolid(Canvas& dc, const CommonRect& rect, COLORREF colour) { dc.FillRect(rect, colour); }
