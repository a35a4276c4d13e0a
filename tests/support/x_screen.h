// An X display as a person uses it, through Xlib and XTest: windows found by title and looked at,
// keys typed or held, clicks, a window manager's close request, and screenshots.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Xlib's own types, without its macros, which would rename the test framework's identifiers.
typedef struct _XDisplay Display;
typedef unsigned long XWindow;

struct WindowPlace {
    int x = -1, y = -1, width = 0, height = 0;
};

struct WindowPicture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0xFFRRGGBB, row by row from the top
};

class XScreen {
public:
    // The display named, or DISPLAY's when no name is given.
    explicit XScreen(const std::string& displayName = "");
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    bool open() const { return display != nullptr; }
    int width() const;
    int height() const;

    // The first viewable window titled `title`, waited for up to `seconds`; 0 when none came.
    XWindow findWindow(const std::string& title, double seconds) const;
    // The same for the first window whose title begins with `start`.
    XWindow findWindowTitledFrom(const std::string& start, double seconds) const;
    std::string titleOf(XWindow window) const;  // empty when it has none or is gone
    XWindow focus() const;  // the window with the keyboard focus
    WindowPlace placeOf(XWindow window) const;
    WindowPicture picture(XWindow window) const;
    WindowPicture screenshot() const;  // the whole screen
    XWindow root() const;  // the whole screen as a window, for points given on the screen
    // Red, green and blue, 0 to 255, averaged over the whole screen.
    std::array<double, 3> meanColour() const;
    // Waits until the screen's mean level (0 to 255) has been at most `level` and then rises above
    // it, as a show's screen does from its first, black frames once the fade-in begins to clear;
    // false when that took longer than `seconds`. Whatever a window shows before its first frame
    // passes first. Loading takes what it takes on a busy machine: this marks when the show is seen.
    bool waitForLitScreen(double level, double seconds) const;

    void pressKey(unsigned long keySym) const;
    // Held down for a while, as the show looks at its keys between frames.
    void holdKey(unsigned long keySym, int milliseconds) const;
    // Held down until let go, for as long as the program takes to see it.
    void keyDown(unsigned long keySym) const;
    void keyUp(unsigned long keySym) const;
    // A left click at a point of the window, pressed and let go where given.
    void click(XWindow window, int x, int y) const;
    void drag(XWindow window, int fromX, int fromY, int toX, int toY) const;
    // A drag taken step by step: the button pressed at a point, the pointer moved, the button let go.
    void buttonDown(XWindow window, int x, int y) const;
    void pointerTo(XWindow window, int x, int y) const { movePointer(window, x, y); }
    void buttonUp() const;
    // The wheel turned by `notches` with the pointer at a point of the window, positive away from the user.
    void turnWheel(XWindow window, int x, int y, int notches) const;
    // The close request a window manager sends when its close button is clicked.
    void requestClose(XWindow window) const;

private:
    Display* display;

    XWindow search(XWindow parent, const std::string& title, bool wholeTitle = true) const;
    XWindow waitFor(const std::string& title, bool wholeTitle, double seconds) const;
    bool viewable(XWindow window) const;
    void movePointer(XWindow window, int x, int y) const;
};
