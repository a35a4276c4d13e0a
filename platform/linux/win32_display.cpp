// The desktop, display modes, the cursor and message boxes.

#include "platform/linux/control.h"
#include "platform/linux/message_box_window.h"
#include "platform/linux/win32_internal.h"

#include <cstdio>
#include <string>

namespace {

PlatformWindow desktopWindow{};
int desktopOverrideWidth = 0;
int desktopOverrideHeight = 0;
int fullscreenWidth = 0;  // the mode in force; 0 x 0 is the display's default mode
int fullscreenHeight = 0;
int cursorCount = 0;
int showCursorCalls = 0;

bool displayHasMode(int width, int height) {
    int desktopWidth = 0, desktopHeight = 0;
    platformDesktopSize(&desktopWidth, &desktopHeight);
    if (width == desktopWidth && height == desktopHeight) return true;
    if (platformDesktopSizeOverridden()) return false;
    for (int i = 0; i < SDL_GetNumDisplayModes(0); ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w == width && mode.h == height) return true;
    }
    return false;
}

}  // namespace

bool platformVideoReady() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "vortiq: no display: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

void platformSetDesktopSize(int width, int height) {
    desktopOverrideWidth = width;
    desktopOverrideHeight = height;
}

bool platformDesktopSizeOverridden() { return desktopOverrideWidth > 0 && desktopOverrideHeight > 0; }

void platformDesktopSize(int* width, int* height) {
    *width = 0;
    *height = 0;
    if (platformDesktopSizeOverridden()) {
        *width = desktopOverrideWidth;
        *height = desktopOverrideHeight;
        return;
    }
    SDL_DisplayMode mode;
    if (platformVideoReady() && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        *width = mode.w;
        *height = mode.h;
    }
}

void platformFullscreenMode(int* width, int* height) {
    *width = fullscreenWidth;
    *height = fullscreenHeight;
}

bool platformDisplayModeChanged() { return fullscreenWidth != 0; }

HWND GetDesktopWindow() { return &desktopWindow; }

BOOL GetWindowRect(HWND window, RECT* rect) {
    if (!rect) return FALSE;
    if (window == &desktopWindow) {
        int width = 0, height = 0;
        platformDesktopSize(&width, &height);
        *rect = {0, 0, width, height};
        return TRUE;
    }
    if (!platformWindowExists(window)) return FALSE;
    RECT frame = {0, 0, window->clientWidth, window->clientHeight};
    AdjustWindowRectEx(&frame, window->style, FALSE, window->exStyle);
    *rect = {window->x + frame.left, window->y + frame.top, window->x + frame.right, window->y + frame.bottom};
    return TRUE;
}

// A full-screen request for the desktop's own size needs no real switch: the window created
// next in the pop-up style covers the display. Other sizes must be among the display's modes.
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags) {
    if (!mode) {
        fullscreenWidth = 0;
        fullscreenHeight = 0;
        platformRecordDisplayModeChange(true, 0, 0, 0, DISP_CHANGE_SUCCESSFUL);
        return DISP_CHANGE_SUCCESSFUL;
    }
    const DWORD sizeFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    LONG result = DISP_CHANGE_BADMODE;
    if (!platformShouldFail("ChangeDisplaySettingsA") && (mode->dmFields & sizeFields) == sizeFields &&
        platformVideoReady() && displayHasMode(static_cast<int>(mode->dmPelsWidth), static_cast<int>(mode->dmPelsHeight))) {
        result = DISP_CHANGE_SUCCESSFUL;
        if (flags & CDS_FULLSCREEN) {
            fullscreenWidth = static_cast<int>(mode->dmPelsWidth);
            fullscreenHeight = static_cast<int>(mode->dmPelsHeight);
        }
    }
    platformRecordDisplayModeChange(false, mode->dmPelsWidth, mode->dmPelsHeight, mode->dmBitsPerPel, result);
    return result;
}

int ShowCursor(BOOL show) {
    cursorCount += show ? 1 : -1;
    ++showCursorCalls;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return cursorCount;
}

int platformCursorCount() { return cursorCount; }

int platformShowCursorCalls() { return showCursorCalls; }

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    static PlatformIcon winLogo{32517};
    return (!instance && name == IDI_WINLOGO) ? &winLogo : nullptr;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    static PlatformCursor arrow{32512};
    return (!instance && name == IDC_ARROW) ? &arrow : nullptr;
}

// The caption and text also go to stderr, so a user who started the program from a terminal
// has them there too. The box itself is the program's own window (see message_box_window.h);
// only where no one could see one is the default answer taken: "No" to a question, else "OK".
int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    const std::string body = text ? text : "";
    const std::string title = caption ? caption : "";
    std::fprintf(stderr, "%s: %s\n", title.c_str(), body.c_str());
    if (int answer = platformTakeMessageBoxAnswer()) {
        platformRecordMessageBox(body, title, type, MessageBoxOutcome::queuedAnswer, answer);
        return answer;
    }
    int answer = 0;
    std::string failure;
    if (showMessageBoxWindow(body, title, type, &answer, &failure)) {
        platformRecordMessageBox(body, title, type, MessageBoxOutcome::answeredOnScreen, answer);
        return answer;
    }
    const bool question = (type & 0xF) == MB_YESNO;
    answer = question ? IDNO : IDOK;
    std::fprintf(stderr, "vortiq: no message box could be shown (%s); answered %s\n", failure.c_str(),
                 question ? "No" : "OK");
    platformRecordMessageBox(body, title, type, MessageBoxOutcome::notShown, answer);
    return answer;
}
