// The desktop, display modes, the cursor and message boxes.

#include "platform/linux/control.h"
#include "platform/linux/win32_internal.h"

#include <cstdio>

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
// sees why it stopped; without any display that is all there is, and a question gets "No".
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    platformRecordMessageBox(text, caption, type);
    const bool question = (type & 0xF) == MB_YESNO;
    if (int answer = platformTakeMessageBoxAnswer()) return answer;

    Uint32 icon = SDL_MESSAGEBOX_INFORMATION;
    if ((type & 0xF0) == MB_ICONSTOP) icon = SDL_MESSAGEBOX_ERROR;
    if ((type & 0xF0) == MB_ICONEXCLAMATION) icon = SDL_MESSAGEBOX_WARNING;
    const SDL_MessageBoxButtonData yesNo[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"},
    };
    const SDL_MessageBoxButtonData ok[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK, "OK"},
    };
    SDL_MessageBoxData box{icon, nullptr, caption ? caption : "", text ? text : "", question ? 2 : 1,
                           question ? yesNo : ok, nullptr};
    int pressed = 0;
    if (SDL_ShowMessageBox(&box, &pressed) != 0 || pressed <= 0) return question ? IDNO : IDOK;
    return pressed;
}
