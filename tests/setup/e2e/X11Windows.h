// What an end-to-end test needs from the X server besides xdotool: the
// installer's windows found by process and title, their place on the screen,
// the window manager's close request, and the keyboard focus. Xlib errors
// from windows that vanish while they are looked at are ignored.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class X11Windows {
public:
    X11Windows();  // opens DISPLAY
    ~X11Windows();
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    bool ok() const { return display_ != nullptr; }

    // A viewable top-level window of process pid whose title contains
    // `title` (empty: any title); 0 when none appears before the timeout.
    unsigned long WaitForWindow(pid_t pid, const std::string& title, std::chrono::milliseconds timeout);
    // The same without waiting.
    unsigned long FindWindow(pid_t pid, const std::string& title);
    // Where the window is on the screen; width 0 when it is gone.
    ScreenRect Geometry(unsigned long window);
    std::string Title(unsigned long window);
    // Asks the window to close as a window manager does (WM_DELETE_WINDOW).
    void RequestClose(unsigned long window);
    // Gives the window the keyboard focus (there is no window manager).
    void Focus(unsigned long window);
    // The window that has the keyboard focus; 0 when none.
    unsigned long FocusedWindow();
    // A plain top-level window of this process over the given screen
    // rectangle, mapped and raised; 0 when it cannot be made.
    unsigned long CreateCover(const ScreenRect& rect);
    void DestroyWindow(unsigned long window);
    // Whether window a is stacked above window b (both top-level).
    bool IsAbove(unsigned long a, unsigned long b);
    // How many pixels of the rectangle (window pixels) the screen shows in a
    // colour other than 0xRRGGBB; -1 when the window cannot be read.
    int CountPixelsOtherThan(unsigned long window, const ScreenRect& area, unsigned rgb);

private:
    struct _XDisplay* display_ = nullptr;
};
