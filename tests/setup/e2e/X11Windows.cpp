/*
 * Answers questions about the X server's top-level windows for the end-to-end tests: which
 * viewable window belongs to a process (read from _NET_WM_PID), where it sits on the screen, its
 * title, whether it is stacked above another, and what its pixels show. It can also send a window
 * a close request, give it the keyboard focus, and make or destroy a plain cover window. One
 * display connection is opened in the constructor and shared by every method. Each method returns
 * 0, -1, an empty rectangle or false when that connection is missing. The error handler is set
 * before the connection is opened, so a window that vanishes mid-query makes the call fail instead
 * of ending the test process.
 */
#include "setup/e2e/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <thread>
#include <vector>

namespace {

// Returning 0 keeps Xlib's default handler from running, and that handler would exit the process
// on a BadWindow error. A window can be destroyed between XQueryTree and a later attribute or
// property read.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// Returns -1 when the window has no _NET_WM_PID or it is not one 32-bit CARDINAL. Xlib hands
// format-32 property data back as an array of C long, hence the cast through unsigned long.
long PidOf(Display* display, Window window) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && count == 1 && format == 32) {
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data != nullptr) XFree(data);
    return pid;
}

}  // namespace

X11Windows::X11Windows() {
    XSetErrorHandler(IgnoreXError);
    display_ = XOpenDisplay(nullptr);
}

X11Windows::~X11Windows() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

// Tries the UTF-8 _NET_WM_NAME first, fetching up to 1024 32-bit units. It falls back to the
// legacy WM_NAME through XFetchName when that property is absent or empty, and returns an empty
// string when neither exists.
std::string X11Windows::Title(unsigned long window) {
    Display* display = display_;
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && format == 8) {
        // For format 8, count is the number of bytes, so the title keeps any UTF-8 text exactly.
        title.assign(reinterpret_cast<char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name != nullptr) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

unsigned long X11Windows::FindWindow(pid_t pid, const std::string& title) {
    if (display_ == nullptr) return 0;
    Display* display = display_;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Only direct children of the root are searched, so a window counts only if it and its
    // _NET_WM_PID sit at that level.
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    // The list is copied and freed at once, so every return below leaves nothing allocated.
    std::vector<Window> windows(children, children + count);
    if (children != nullptr) XFree(children);
    // The top of the stacking order first: a message box lies above its owner.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        XWindowAttributes attributes{};
        // Unmapped windows are skipped: a closed message box that still exists unmapped must not
        // be found.
        if (!XGetWindowAttributes(display, *it, &attributes) || attributes.map_state != IsViewable) continue;
        if (PidOf(display, *it) != pid) continue;
        if (!title.empty() && Title(*it).find(title) == std::string::npos) continue;
        return *it;
    }
    return 0;
}

unsigned long X11Windows::WaitForWindow(pid_t pid, const std::string& title, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Polls every 100 ms. A timeout of 0 still makes one search.
        if (const unsigned long window = FindWindow(pid, title)) return window;
        if (std::chrono::steady_clock::now() >= deadline) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

ScreenRect X11Windows::Geometry(unsigned long window) {
    ScreenRect rect;
    XWindowAttributes attributes{};
    // A failed attribute read leaves every field 0, and the tests read width 0 as "the window is
    // gone".
    if (display_ == nullptr || !XGetWindowAttributes(display_, window, &attributes)) return rect;
    Window child = 0;
    // Translating the window's own origin (0,0) into root coordinates gives its screen position,
    // whatever its parent.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &rect.x, &rect.y, &child);
    rect.width = attributes.width;
    rect.height = attributes.height;
    return rect;
}

void X11Windows::RequestClose(unsigned long window) {
    if (display_ == nullptr) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    // This is the ICCCM close protocol: a WM_PROTOCOLS client message whose first datum is the
    // WM_DELETE_WINDOW atom.
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask, the event goes to the client that created the window, which is the
    // installer.
    XSendEvent(display_, window, False, NoEventMask, &event);
    // Xlib buffers requests. Without the flush, the close might not reach the server before the
    // caller starts waiting for the process to exit.
    XFlush(display_);
}

void X11Windows::Focus(unsigned long window) {
    if (display_ == nullptr) return;
    // RevertToParent sends the focus to the parent (here the root) if this window is later
    // unmapped.
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XFlush(display_);
}

unsigned long X11Windows::FocusedWindow() {
    if (display_ == nullptr) return 0;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    // PointerRoot is reported as 0, like None, so callers compare only against real window ids.
    return focus == PointerRoot ? 0 : focus;
}

unsigned long X11Windows::CreateCover(const ScreenRect& rect) {
    if (display_ == nullptr) return 0;
    const int screen = DefaultScreen(display_);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = False;
    attributes.background_pixel = 0x808080;
    const Window cover = XCreateWindow(display_, RootWindow(display_, screen), rect.x, rect.y,
                                       static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height), 0,
                                       CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attributes);
    // XMapRaised puts the new window at the top of the stacking order. XSync waits until the
    // server has done it, so an IsAbove call right after sees the cover on top.
    XMapRaised(display_, cover);
    XSync(display_, False);
    return cover;
}

void X11Windows::DestroyWindow(unsigned long window) {
    if (display_ == nullptr || window == 0) return;
    XDestroyWindow(display_, window);
    XSync(display_, False);
}

bool X11Windows::IsAbove(unsigned long a, unsigned long b) {
    if (display_ == nullptr) return false;
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    // XQueryTree returns the root's children bottom to top, so a larger index means higher in the
    // stack. For example, with children [installer, cover], IsAbove(cover, installer) compares 1 >
    // 0 and returns true.
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0) return false;
    // Children come bottom to top.
    int indexA = -1;
    int indexB = -1;
    for (unsigned i = 0; i < count; ++i) {
        if (children[i] == a) indexA = static_cast<int>(i);
        if (children[i] == b) indexB = static_cast<int>(i);
    }
    if (children != nullptr) XFree(children);
    // It returns false when either window is not a direct child of the root, as well as when a is
    // below b.
    return indexA >= 0 && indexB >= 0 && indexA > indexB;
}

int X11Windows::CountPixelsOtherThan(unsigned long window, const ScreenRect& area, unsigned rgb) {
    if (display_ == nullptr) return -1;
    // The area is given in window coordinates. XGetImage fails, and this returns -1, when the
    // rectangle does not lie inside the window.
    XImage* image = XGetImage(display_, window, area.x, area.y, static_cast<unsigned>(area.width),
                              static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (image == nullptr) return -1;
    int count = 0;
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            // Only the low 24 bits are compared, so a pixel value with bits set above the RGB part
            // still matches rgb.
            if ((XGetPixel(image, x, y) & 0xFFFFFFu) != rgb) ++count;
        }
    }
    XDestroyImage(image);
    return count;
}
