/*
 * Drives an X display for tests through one Xlib connection held in `display`. Windows are found
 * by walking the window tree from the root and matching titles, polled until a deadline. Input is
 * faked through XTest, and every input call flushes the connection and then pauses with settle(),
 * so the events reach the server and the program before the test's next step. Points are given
 * inside a window and placed on the screen through placeOf. Screenshots are read with XGetImage;
 * meanColour averages them and waitForLitScreen polls that average.
 */
#include "tests/support/x_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A fixed 30 ms pause after each flushed input, so the program has reacted before the test looks
// or types again.
void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

// Windows come and go while they are looked at (a box closing, the program starting up): a
// request about one that is gone fails, which must not end the test.
int ignoreVanishedWindows(Display*, XErrorEvent*) { return 0; }

// An empty name passes null, which makes XOpenDisplay use the DISPLAY environment variable.
Display* openDisplay(const std::string& name) { return XOpenDisplay(name.empty() ? nullptr : name.c_str()); }

}  // namespace

// An X server resets when its last client leaves, and refuses connections while it does.
XScreen::XScreen(const std::string& displayName) : display(openDisplay(displayName)) {
    // Up to 20 retries, 100 ms apart, give a resetting server about two seconds; if all fail,
    // `display` stays null and open() reports false.
    for (int attempt = 0; !display && attempt < 20; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        display = openDisplay(displayName);
    }
    // The handler is set for the whole process, whether or not a display was opened.
    XSetErrorHandler(ignoreVanishedWindows);
}

XScreen::~XScreen() {
    if (display) XCloseDisplay(display);
}

// Call only when open() is true: the macros read the connection directly.
int XScreen::width() const { return DisplayWidth(display, DefaultScreen(display)); }

int XScreen::height() const { return DisplayHeight(display, DefaultScreen(display)); }

XWindow XScreen::findWindow(const std::string& title, double seconds) const { return waitFor(title, true, seconds); }

XWindow XScreen::findWindowTitledFrom(const std::string& start, double seconds) const {
    return waitFor(start, false, seconds);
}

std::string XScreen::titleOf(XWindow window) const {
    char* name = nullptr;
    std::string title;
    if (XFetchName(display, window, &name) && name) title = name;
    if (name) XFree(name);
    return title;
}

// The tree is searched at least once even when `seconds` is zero or negative, so a window already
// present is still found; after that every 50 ms until the deadline.
XWindow XScreen::waitFor(const std::string& title, bool wholeTitle, double seconds) const {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    do {
        if (XWindow found = search(DefaultRootWindow(display), title, wholeTitle)) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    return 0;
}

// Pre-order depth first: each child is tested, then its whole subtree, before the next sibling,
// and the first viewable match ends the walk.
XWindow XScreen::search(XWindow parent, const std::string& title, bool wholeTitle) const {
    Window root, parentOut, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &parentOut, &children, &count)) return 0;
    XWindow found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        const bool named = XFetchName(display, children[i], &name) && name;
        // Prefix mode uses rfind from position 0, true only when `title` starts the name: "Setup"
        // matches "Setup 2" but not "Run Setup". An empty `title` in prefix mode matches any named
        // window.
        const bool matches = named && (wholeTitle ? title == name : std::string(name).rfind(title, 0) == 0);
        // A match that is not mapped is skipped, but its subtree is still searched.
        if (matches && viewable(children[i])) {
            found = children[i];
        }
        if (name) XFree(name);
        if (!found) found = search(children[i], title, wholeTitle);
    }
    if (children) XFree(children);
    return found;
}

bool XScreen::viewable(XWindow window) const {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

XWindow XScreen::focus() const {
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(display, &focused, &revert);
    return focused;
}

WindowPlace XScreen::placeOf(XWindow window) const {
    WindowPlace place;
    XWindowAttributes attributes;
    Window child;
    if (!XGetWindowAttributes(display, window, &attributes)) return place;
    // Translating the window's 0,0 to the root gives its inside top left on the screen; a window
    // that is gone keeps x and y at -1 and size 0.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &place.x, &place.y, &child);
    place.width = attributes.width;
    place.height = attributes.height;
    return place;
}

WindowPicture XScreen::picture(XWindow window) const {
    WindowPicture shot;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return shot;
    // Reads the whole window at its current size; a failed read gives an empty picture with width
    // and height 0.
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return shot;
    shot.width = attributes.width;
    shot.height = attributes.height;
    shot.pixels.reserve(static_cast<size_t>(shot.width) * shot.height);
    for (int y = 0; y < shot.height; ++y) {
        // Keeps the low 24 bits as 0xRRGGBB and forces alpha to 0xFF, which reads true only on a
        // visual with red, green and blue masks 0xFF0000, 0xFF00 and 0xFF.
        for (int x = 0; x < shot.width; ++x) shot.pixels.push_back(0xFF000000 | (XGetPixel(image, x, y) & 0xFFFFFF));
    }
    XDestroyImage(image);
    return shot;
}

WindowPicture XScreen::screenshot() const { return picture(DefaultRootWindow(display)); }

std::array<double, 3> XScreen::meanColour() const {
    std::array<double, 3> sum{0.0, 0.0, 0.0};
    const WindowPicture shot = screenshot();
    long samples = 0;
    // Every fourth pixel in each direction, a sixteenth of the screen: 1920 by 1080 gives 480 by
    // 270, 129600 samples. An empty screenshot leaves all three means at 0.
    for (int y = 0; y < shot.height; y += 4) {
        for (int x = 0; x < shot.width; x += 4) {
            const std::uint32_t pixel = shot.pixels[static_cast<size_t>(y) * shot.width + x];
            sum[0] += pixel >> 16 & 0xFF;
            sum[1] += pixel >> 8 & 0xFF;
            sum[2] += pixel & 0xFF;
            ++samples;
        }
    }
    if (samples > 0) {
        for (double& channel : sum) channel /= samples;
    }
    return sum;
}

bool XScreen::waitForLitScreen(double level, double seconds) const {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    bool dark = false;
    do {
        const std::array<double, 3> colour = meanColour();
        const bool lit = (colour[0] + colour[1] + colour[2]) / 3 > level;
        // `dark` latches once any sample is at or below `level`, and the first lit sample after
        // that succeeds, so a screen lit from the start must go dark first. With level 10, means
        // 40, 3 and 25 return true at the third sample.
        if (dark && lit) return true;
        dark = dark || !lit;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < deadline);
    return false;
}

// Press and release go out in one flush, so the program sees a tap with no time between them.
void XScreen::pressKey(unsigned long keySym) const {
    const KeyCode code = XKeysymToKeycode(display, keySym);
    XTestFakeKeyEvent(display, code, True, 0);
    XTestFakeKeyEvent(display, code, False, 0);
    XFlush(display);
    settle();
}

// Built from keyDown and keyUp, so the flush after the press has the key down for the whole wait.
void XScreen::holdKey(unsigned long keySym, int milliseconds) const {
    keyDown(keySym);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    keyUp(keySym);
}

// No settle here: the caller decides how long the key stays down.
void XScreen::keyDown(unsigned long keySym) const {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keySym), True, 0);
    XFlush(display);
}

void XScreen::keyUp(unsigned long keySym) const {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keySym), False, 0);
    XFlush(display);
    settle();
}

XWindow XScreen::root() const { return DefaultRootWindow(display); }

void XScreen::movePointer(XWindow window, int x, int y) const {
    const WindowPlace place = placeOf(window);
    // For root() the place is 0,0, so points given on it are screen points.
    XTestFakeMotionEvent(display, DefaultScreen(display), place.x + x, place.y + y, 0);
    XFlush(display);
    settle();
}

void XScreen::click(XWindow window, int x, int y) const { drag(window, x, y, x, y); }

// The button goes down at the start point and up at the end with one pointer move between, so the
// program sees a single jump, not a path; click gives the same point twice.
void XScreen::drag(XWindow window, int fromX, int fromY, int toX, int toY) const {
    buttonDown(window, fromX, fromY);
    movePointer(window, toX, toY);
    buttonUp();
}

void XScreen::buttonDown(XWindow window, int x, int y) const {
    movePointer(window, x, y);
    XTestFakeButtonEvent(display, Button1, True, 0);
    XFlush(display);
    settle();
}

void XScreen::buttonUp() const {
    XTestFakeButtonEvent(display, Button1, False, 0);
    XFlush(display);
    settle();
}

// X gives each notch of the wheel as a click of button 4 (away) or 5 (towards).
void XScreen::turnWheel(XWindow window, int x, int y, int notches) const {
    // The pointer moves even when `notches` is 0, which sends no buttons; -3 sends three
    // press-and-release pairs of button 5.
    movePointer(window, x, y);
    for (int i = 0; i < std::abs(notches); ++i) {
        XTestFakeButtonEvent(display, notches > 0 ? Button4 : Button5, True, 0);
        XTestFakeButtonEvent(display, notches > 0 ? Button4 : Button5, False, 0);
    }
    XFlush(display);
    settle();
}

// With propagate off and an empty event mask, the message goes to the client that made the window,
// as WM_PROTOCOLS carrying WM_DELETE_WINDOW.
void XScreen::requestClose(XWindow window) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    settle();
}
