#include "tests/support/x_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

XWindow search(Display* display, XWindow parent, const std::string& title) {
    Window root, parentOut, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &parentOut, &children, &count)) return 0;
    XWindow found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &name) && name && title == name &&
            XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
            found = children[i];
        }
        if (name) XFree(name);
        if (!found) found = search(display, children[i], title);
    }
    if (children) XFree(children);
    return found;
}

}  // namespace

// An X server resets when its last client leaves, and refuses connections while it does.
XScreen::XScreen() : display(XOpenDisplay(nullptr)) {
    for (int attempt = 0; !display && attempt < 20; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        display = XOpenDisplay(nullptr);
    }
}

XScreen::~XScreen() {
    if (display) XCloseDisplay(display);
}

int XScreen::width() const { return DisplayWidth(display, DefaultScreen(display)); }

int XScreen::height() const { return DisplayHeight(display, DefaultScreen(display)); }

XWindow XScreen::findWindow(const std::string& title, double seconds) const {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    do {
        if (XWindow found = search(display, DefaultRootWindow(display), title)) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    return 0;
}

WindowPlace XScreen::placeOf(XWindow window) const {
    WindowPlace place;
    XWindowAttributes attributes;
    Window child;
    if (!XGetWindowAttributes(display, window, &attributes)) return place;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &place.x, &place.y, &child);
    place.width = attributes.width;
    place.height = attributes.height;
    return place;
}

void XScreen::holdKey(const char* keyName, int milliseconds) const {
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keyName));
    XTestFakeKeyEvent(display, code, True, 0);
    XFlush(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    XTestFakeKeyEvent(display, code, False, 0);
    XFlush(display);
}

std::array<double, 3> XScreen::meanColour() const {
    std::array<double, 3> sum{0.0, 0.0, 0.0};
    XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, width(), height(), AllPlanes, ZPixmap);
    if (!image) return sum;
    long samples = 0;
    for (int y = 0; y < height(); y += 4) {
        for (int x = 0; x < width(); x += 4) {
            const unsigned long pixel = XGetPixel(image, x, y);
            sum[0] += pixel >> 16 & 0xFF;
            sum[1] += pixel >> 8 & 0xFF;
            sum[2] += pixel & 0xFF;
            ++samples;
        }
    }
    XDestroyImage(image);
    for (double& channel : sum) channel /= samples;
    return sum;
}
