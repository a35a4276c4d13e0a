// Records behind the Win32-shaped handles, shared by the layer's own files only.
#pragma once

#include "platform/linux/control.h"
#include "platform/linux/win32.h"

#include <SDL.h>

#include <string>

struct PlatformDeviceContext {
    HWND window;
    int pixelFormat;  // 0 until SetPixelFormat
    PIXELFORMATDESCRIPTOR descriptor;
};

struct PlatformWindow {
    SDL_Window* sdlWindow;
    std::string className;
    WNDPROC procedure;
    DWORD style;
    DWORD exStyle;
    int x, y;
    int clientWidth, clientHeight;
    bool visible;
    PlatformDeviceContext deviceContext;  // the class asks for its own device context
};

struct PlatformRenderContext {
    SDL_GLContext glContext;
    HWND window;
};

struct PlatformBrush {
    COLORREF colour;
};

struct PlatformModule {
    int unused;
};

struct PlatformIcon {
    int resource;
};

struct PlatformCursor {
    int resource;
};

// Video is started on first use: the desktop query, a display-mode change, a window.
bool platformVideoReady();

// True once when the named call was armed to fail by the control surface.
bool platformShouldFail(const char* function);

// Window lookups for the message pump and the GL calls.
HWND platformWindowFromSdl(Uint32 sdlWindowId);
bool platformWindowExists(HWND window);
HWND platformAnyWindow();

// Posts a message to the thread's queue; SDL's mouse events become such messages.
void platformPostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void platformTranslateMouse(const SDL_Event& event);

// Message records for the control surface.
void platformRecordMessageBox(const std::string& text, const std::string& caption, UINT type,
                              MessageBoxOutcome outcome, int answer);
int platformTakeMessageBoxAnswer();  // 0 when none is queued
void platformRecordDisplayModeChange(bool reset, DWORD width, DWORD height, DWORD bitsPerPel, LONG result);
void platformNotifySwap(int width, int height);

// The desktop's size: the display's own, or the size the control surface set.
void platformDesktopSize(int* width, int* height);
bool platformDesktopSizeOverridden();

// The full-screen mode currently in force (0 x 0 when the display is in its default mode).
void platformFullscreenMode(int* width, int* height);
