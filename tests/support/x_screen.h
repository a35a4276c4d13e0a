// The X display a test runs on: windows found by title, keys held as a person would, and the
// screen's mean colour.
#pragma once

#include <array>
#include <string>

// Xlib's own types, without its macros, which would rename the test framework's identifiers.
typedef struct _XDisplay Display;
typedef unsigned long XWindow;

struct WindowPlace {
    int x = -1, y = -1, width = 0, height = 0;
};

class XScreen {
public:
    XScreen();
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    bool open() const { return display != nullptr; }
    int width() const;
    int height() const;

    // The mapped window with this title, waited for up to `seconds`; 0 when there is none.
    XWindow findWindow(const std::string& title, double seconds) const;
    WindowPlace placeOf(XWindow window) const;
    void holdKey(const char* keyName, int milliseconds) const;
    // Red, green and blue, 0 to 255, averaged over the whole screen.
    std::array<double, 3> meanColour() const;

private:
    Display* display;
};
