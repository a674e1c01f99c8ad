// The messages a dialog's DialogProc receives. Mouse messages carry the client
// point in lparam (x in the low 16 bits, y in the high 16 bits, both signed)
// and the button state in wparam.
#pragma once

#include <cstdint>

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

enum UiMessage : unsigned {
    WM_CREATE = 0x0001,
    WM_SIZE = 0x0005,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_ERASEBKGND = 0x0014,
    WM_SHOWWINDOW = 0x0018,
    WM_KEYDOWN = 0x0100,
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
    WM_TIMER = 0x0113,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
};

inline constexpr WPARAM MK_LBUTTON = 0x0001;

// WM_KEYDOWN: the key in wparam, the modifiers in lparam. Only the keys the
// windows act on are delivered; a dialog that returns 0 leaves Enter and
// Escape to the IDOK and IDCANCEL commands, and other keys to the text entry.
inline constexpr WPARAM VK_TAB = 0x09;
inline constexpr WPARAM VK_RETURN = 0x0D;
inline constexpr WPARAM VK_ESCAPE = 0x1B;
inline constexpr WPARAM VK_SPACE = 0x20;
inline constexpr LPARAM kKeyShift = 0x1;

// The first number a window may use for messages of its own.
inline constexpr unsigned WM_APP = 0x8000;

// Command ids of the keyboard's Enter and Escape.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

constexpr LPARAM MakePointParam(int x, int y) {
    return static_cast<LPARAM>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16) |
                               static_cast<std::uint16_t>(x));
}
constexpr int PointParamX(LPARAM l) { return static_cast<std::int16_t>(l & 0xFFFF); }
constexpr int PointParamY(LPARAM l) { return static_cast<std::int16_t>((l >> 16) & 0xFFFF); }
