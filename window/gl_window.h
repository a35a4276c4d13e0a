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

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void resizeViewport(int width, int height);
// The 45-degree projection for the window's recorded size, the model-view reset to the identity.
void setWindowProjection();
