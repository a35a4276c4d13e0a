/*
 * Drives an X display for tests through the one Xlib connection in `connection`. Windows are found
 * by walking the window tree for an exact, viewable title, polled until a deadline. Keys, pointer
 * moves and left-button presses are faked through XTest. Each input flushes the connection and
 * then pauses 30 ms with settle(), so the program reacts before the next step. Points are given
 * inside a window and put on the screen through origin().
 */
#include "tests/support/x_window_driver.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

// Windows come and go while they are looked at (a box closing, the program starting up): a
// request about one that is gone fails, which must not end the test.
int ignoreVanishedWindows(Display*, XErrorEvent*) { return 0; }

}  // namespace

// Opens the display once with no retry; connected() tells whether it worked. The error handler is
// set for the whole process either way.
XWindowDriver::XWindowDriver(const std::string& display) : connection(XOpenDisplay(display.c_str())) {
    XSetErrorHandler(ignoreVanishedWindows);
}

XWindowDriver::~XWindowDriver() {
    if (connection) XCloseDisplay(connection);
}

Window XWindowDriver::findWindow(const std::string& title, double seconds) const {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    do {
        // The first search runs even when `seconds` is zero, then every 50 ms until the deadline;
        // 0 means no match came.
        if (Window found = search(DefaultRootWindow(connection), title)) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    return 0;
}

// Pre-order depth first: each child is tested by exact title and viewability before its subtree
// and its next sibling. The first hit ends the walk, and an unmapped match still has its subtree
// searched.
Window XWindowDriver::search(Window parent, const std::string& title) const {
    Window root, parentOut, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(connection, parent, &root, &parentOut, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(connection, children[i], &name) && name && title == name && viewable(children[i])) {
            found = children[i];
        }
        if (name) XFree(name);
        if (!found) found = search(children[i], title);
    }
    if (children) XFree(children);
    return found;
}

bool XWindowDriver::viewable(Window window) const {
    XWindowAttributes attributes;
    return XGetWindowAttributes(connection, window, &attributes) && attributes.map_state == IsViewable;
}

Window XWindowDriver::focus() const {
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(connection, &focused, &revert);
    return focused;
}

void XWindowDriver::origin(Window window, int* x, int* y) const {
    Window child;
    // The window's own 0,0 translated to the root is the screen position of its inside top left.
    XTranslateCoordinates(connection, window, DefaultRootWindow(connection), 0, 0, x, y, &child);
}

WindowPicture XWindowDriver::picture(Window window) const {
    WindowPicture shot;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(connection, window, &attributes)) return shot;
    XImage* image = XGetImage(connection, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return shot;
    shot.width = attributes.width;
    shot.height = attributes.height;
    // Only the low 24 bits of each pixel are kept, read as 0xRRGGBB, with alpha forced to 0xFF.
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) shot.pixels.push_back(0xFF000000 | (XGetPixel(image, x, y) & 0xFFFFFF));
    }
    XDestroyImage(image);
    return shot;
}

void XWindowDriver::pressKey(unsigned long keySym) const {
    const KeyCode code = XKeysymToKeycode(connection, keySym);
    XTestFakeKeyEvent(connection, code, True, 0);
    XTestFakeKeyEvent(connection, code, False, 0);
    XFlush(connection);
    settle();
}

void XWindowDriver::holdKey(unsigned long keySym, int milliseconds) const {
    const KeyCode code = XKeysymToKeycode(connection, keySym);
    // The press is flushed before the sleep, so the key is down for the whole wait.
    XTestFakeKeyEvent(connection, code, True, 0);
    XFlush(connection);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    XTestFakeKeyEvent(connection, code, False, 0);
    XFlush(connection);
    settle();
}

void XWindowDriver::movePointer(Window window, int x, int y) const {
    int left = 0, top = 0;
    origin(window, &left, &top);
    XTestFakeMotionEvent(connection, DefaultScreen(connection), left + x, top + y, 0);
    XFlush(connection);
    settle();
}

void XWindowDriver::click(Window window, int x, int y) const { drag(window, x, y, x, y); }

void XWindowDriver::drag(Window window, int fromX, int fromY, int toX, int toY) const {
    // A press at the start, one pointer move, then the release at the end: the program sees a
    // single jump between the points. click gives the same point twice.
    movePointer(window, fromX, fromY);
    XTestFakeButtonEvent(connection, Button1, True, 0);
    XFlush(connection);
    settle();
    movePointer(window, toX, toY);
    XTestFakeButtonEvent(connection, Button1, False, 0);
    XFlush(connection);
    settle();
}

// Sent as WM_PROTOCOLS carrying WM_DELETE_WINDOW; with propagate off and an empty event mask it
// reaches the client that made the window.
void XWindowDriver::requestClose(Window window) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(connection, window, False, NoEventMask, &event);
    XFlush(connection);
    settle();
}
