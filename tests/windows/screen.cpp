// Screenshots and keys through the X server the Wine session draws on; PNG reading through DevIL.

#include "tests/windows/screen.h"

#include <IL/il.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cmath>
#include <thread>

Picture shrunk(const Picture& picture, int block) {
    Picture small;
    // Integer division drops leftover edge pixels: 1001x703 shrunk by blocks of 4 gives 250x175,
    // and the last column and three rows are not averaged.
    small.width = picture.width / block;
    small.height = picture.height / block;
    small.rgb.assign(static_cast<size_t>(small.width * small.height * 3), 0);
    for (int y = 0; y < small.height; ++y) {
        for (int x = 0; x < small.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                unsigned sum = 0;
                for (int dy = 0; dy < block; ++dy) {
                    for (int dx = 0; dx < block; ++dx) {
                        // The source pixel is row y*block+dy and column x*block+dx, three bytes
                        // per pixel, channel c.
                        sum += picture.rgb[static_cast<size_t>(((y * block + dy) * picture.width + x * block + dx) * 3 + c)];
                    }
                }
                // Each channel's average over block*block samples is truncated toward zero: a sum
                // of 1000 over 16 samples gives 62.
                small.rgb[static_cast<size_t>((y * small.width + x) * 3 + c)] = static_cast<std::uint8_t>(sum / (block * block));
            }
        }
    }
    return small;
}

// All channels are averaged together as one series of bytes; an empty picture gives 0.
double meanLevel(const Picture& picture) {
    double sum = 0;
    for (std::uint8_t value : picture.rgb) sum += value;
    return picture.rgb.empty() ? 0.0 : sum / static_cast<double>(picture.rgb.size());
}

double meanDifference(const Picture& a, const Picture& b) {
    // Pictures of different sizes, or empty ones, count as wholly different: 255, the largest
    // possible difference.
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 255.0;
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(static_cast<int>(a.rgb[i]) - static_cast<int>(b.rgb[i]));
    return sum / static_cast<double>(a.rgb.size());
}

Picture loadPng(const std::string& path) {
    // DevIL is started once per process, with rows read from the top, so loaded rows run top-down
    // in the same order grab produces.
    static const bool started = (ilInit(), ilEnable(IL_ORIGIN_SET), ilOriginFunc(IL_ORIGIN_UPPER_LEFT), true);
    (void)started;
    Picture picture;
    const ILuint image = ilGenImage();
    ilBindImage(image);
    // When loading or conversion fails, the picture stays empty at 0x0.
    if (ilLoad(IL_PNG, path.c_str()) && ilConvertImage(IL_RGB, IL_UNSIGNED_BYTE)) {
        picture.width = ilGetInteger(IL_IMAGE_WIDTH);
        picture.height = ilGetInteger(IL_IMAGE_HEIGHT);
        const ILubyte* data = ilGetData();
        picture.rgb.assign(data, data + static_cast<size_t>(picture.width * picture.height * 3));
    }
    ilDeleteImage(image);
    return picture;
}

// The connection may be null when the display cannot be opened; the destructor checks for that.
WineScreen::WineScreen(const std::string& displayName) : display(XOpenDisplay(displayName.c_str())) {}

WineScreen::~WineScreen() {
    if (display) XCloseDisplay(static_cast<Display*>(display));
}

Picture WineScreen::grab() const {
    Display* x = static_cast<Display*>(display);
    Picture picture;
    XWindowAttributes root;
    XGetWindowAttributes(x, DefaultRootWindow(x), &root);
    // The whole root window is copied, so the picture is the full screen.
    XImage* image = XGetImage(x, DefaultRootWindow(x), 0, 0, root.width, root.height, AllPlanes, ZPixmap);
    if (!image) return picture;
    picture.width = root.width;
    picture.height = root.height;
    picture.rgb.resize(static_cast<size_t>(root.width * root.height * 3));
    for (int y = 0; y < root.height; ++y) {
        for (int x0 = 0; x0 < root.width; ++x0) {
            const unsigned long pixel = XGetPixel(image, x0, y);
            std::uint8_t* out = &picture.rgb[static_cast<size_t>((y * root.width + x0) * 3)];
            // Red is taken from bits 16 to 23 of the pixel, green from bits 8 to 15 and blue from
            // bits 0 to 7.
            out[0] = static_cast<std::uint8_t>(pixel >> 16 & 0xFF);
            out[1] = static_cast<std::uint8_t>(pixel >> 8 & 0xFF);
            out[2] = static_cast<std::uint8_t>(pixel & 0xFF);
        }
    }
    XDestroyImage(image);
    return picture;
}

// The key is found by its keysym name. Each fake event is flushed at once, so the server receives
// the press before the wait begins and the release only after it.
void WineScreen::holdKey(const char* keyName, int milliseconds) const {
    Display* x = static_cast<Display*>(display);
    const KeyCode code = XKeysymToKeycode(x, XStringToKeysym(keyName));
    XTestFakeKeyEvent(x, code, True, 0);
    XFlush(x);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    XTestFakeKeyEvent(x, code, False, 0);
    XFlush(x);
}
