// The one window and its GL context: their state, lifecycle, window procedure and viewport.
#pragma once

#include "platform/win32.h"

struct GlWindowState {
    HDC deviceContext = nullptr;
    HGLRC renderContext = nullptr;
    HWND windowHandle = nullptr;
    HINSTANCE instanceHandle = nullptr;
    bool keys[256] = {};
    bool active = true;
    bool fullscreen = true;
    unsigned width = 800;
    unsigned height = 600;
    PIXELFORMATDESCRIPTOR pixelFormat;
};

extern GlWindowState glWindow;

bool openGlWindow(int width, int height);
void closeGlWindow();
// The GL state a new context starts the show from.
void setGlDefaults();

// What to say when a step of giving the window its GL context fails.
struct GlContextFailures {
    const char* deviceContext;
    const char* choosePixelFormat;
    const char* setPixelFormat;
    const char* createContext;
    const char* makeCurrent;
};
// Shows glWindow's window in front with the keyboard's focus and gives it the pixel format and a
// current GL context: the words of the step that failed, or nullptr. The caller releases what was made.
const char* showWithGlContext(const GlContextFailures& failures);

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The messages every window of ours takes alike: activity into glWindow.active, a close request
// into the quit message. True when the message was one of them, which then needs no more handling.
bool takeCommonWindowMessage(UINT message, WPARAM wParam);
void resizeViewport(int width, int height);
// The 45-degree projection for the window's recorded size, the model-view reset to the identity.
void setWindowProjection();
