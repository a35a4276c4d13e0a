// What a person does at an X display, done with Xlib and XTest: find a window by its title, look
// at it, type, click, and close it as a window manager's close button would.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

struct WindowPicture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0xFFRRGGBB, row by row from the top
};

class XWindowDriver {
public:
    explicit XWindowDriver(const std::string& display);
    ~XWindowDriver();
    XWindowDriver(const XWindowDriver&) = delete;
    XWindowDriver& operator=(const XWindowDriver&) = delete;

    bool connected() const { return connection != nullptr; }

    // The first viewable window titled `title`, waited for up to `seconds`; 0 when none came.
    Window findWindow(const std::string& title, double seconds) const;
    bool viewable(Window window) const;
    Window focus() const;  // the window with the keyboard focus
    // The window's position on the screen.
    void origin(Window window, int* x, int* y) const;
    WindowPicture picture(Window window) const;

    void pressKey(unsigned long keySym) const;
    // Held down for a while, as the show looks at its keys between frames.
    void holdKey(unsigned long keySym, int milliseconds) const;
    // A left click at a point of the window, pressed and let go where given.
    void click(Window window, int x, int y) const;
    void drag(Window window, int fromX, int fromY, int toX, int toY) const;
    // The close request a window manager sends when its close button is clicked.
    void requestClose(Window window) const;

private:
    Display* connection;

    Window search(Window parent, const std::string& title) const;
    void movePointer(Window window, int x, int y) const;
};
