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

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void resizeViewport(int width, int height);
