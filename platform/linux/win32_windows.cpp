// Window classes and windows, each window an SDL window with an OpenGL surface.

#include "platform/linux/control.h"
#include "platform/linux/win32_internal.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The instance is kept only so that UnregisterClassA can match it.
struct WindowClass {
    std::string name;
    WNDPROC procedure;
    HINSTANCE instance;
};

// Its address is the handle returned for the program itself.
PlatformModule programModule{};
// The atom RegisterClassA returns is the list's size after the push. Pointers from findClass stay
// valid only until the list next changes.
std::vector<WindowClass> classes;
// The list owns every window record, and an HWND is the record's address. Erasing an entry frees
// the record, so a handle must pass platformWindowExists before it is used. The front entry is the
// oldest window.
std::vector<std::unique_ptr<PlatformWindow>> windows;
bool screenSaverAllowed = true;
HWND activeWindow = nullptr;

// The frame an overlapped window adds around its client area.
constexpr LONG frameSide = 8;
// The top takes the title bar as well as the border: a 640 x 480 frame leaves a client area of 640
// - 16 = 624 by 480 - 39 = 441.
constexpr LONG frameTop = 31;

// Class names match exactly, with letter case significant; a null name finds nothing.
WindowClass* findClass(const char* name) {
    if (!name) return nullptr;
    auto found = std::find_if(classes.begin(), classes.end(), [&](const WindowClass& c) { return c.name == name; });
    return found == classes.end() ? nullptr : &*found;
}

// An overlapped window is made resizable. A pop-up is borderless when no full-screen mode is in
// force or the desktop size was set by the control surface. A mode equal to the desktop gives
// desktop full screen; any other, such as 1024 x 768 on a 1920 x 1080 desktop, gives exclusive
// full screen.
Uint32 sdlWindowFlags(const PlatformWindow& window) {
    Uint32 flags = SDL_WINDOW_OPENGL | (window.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    if (!(window.style & WS_POPUP)) return flags | SDL_WINDOW_RESIZABLE;
    int modeWidth = 0, modeHeight = 0, desktopWidth = 0, desktopHeight = 0;
    platformFullscreenMode(&modeWidth, &modeHeight);
    platformDesktopSize(&desktopWidth, &desktopHeight);
    if (modeWidth == 0 || platformDesktopSizeOverridden()) return flags | SDL_WINDOW_BORDERLESS;
    if (modeWidth == desktopWidth && modeHeight == desktopHeight) return flags | SDL_WINDOW_FULLSCREEN_DESKTOP;
    return flags | SDL_WINDOW_FULLSCREEN;
}

// Asks the window procedure whether the screen saver and monitor power-down may run, as the
// system does before starting them: default handling lets them run, an answer of 0 holds them off.
void consultScreenSaver(HWND window) {
    // The flag is cleared first, so it ends up set only if the procedure passes either request to
    // DefWindowProcA. Passing either one is enough to allow both.
    screenSaverAllowed = false;
    window->procedure(window, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
    // The monitor-power request carries 2, the power-off level.
    window->procedure(window, WM_SYSCOMMAND, SC_MONITORPOWER, 2);
    if (screenSaverAllowed) {
        SDL_EnableScreenSaver();
    } else {
        SDL_DisableScreenSaver();
    }
}

// Sends the stored size without changing it.
void sendClientSize(HWND window) {
    window->procedure(window, WM_SIZE, SIZE_RESTORED,
                      MAKELPARAM(static_cast<WORD>(window->clientWidth), static_cast<WORD>(window->clientHeight)));
}

}  // namespace

// One window at a time is active; it is told when it becomes so and when it stops being so
// (at the latest as it is destroyed), each change once.
void platformSetActive(HWND window, bool active, bool minimised) {
    // Nothing is sent when the window is already in the asked-for state. Deactivating a window
    // that is not active is therefore harmless, which lets DestroyWindow call this for every
    // window.
    if (active == (activeWindow == window)) return;
    activeWindow = active ? window : nullptr;
    // The minimised flag goes in wParam's high word.
    window->procedure(window, WM_ACTIVATE, MAKEWPARAM(active ? WA_ACTIVE : WA_INACTIVE, minimised ? 1 : 0), 0);
}

void platformApplyPixelFormat(const PIXELFORMATDESCRIPTOR* descriptor);

// The pixel format is applied before SDL_CreateWindow so that it is in place when the window is
// made. Sizes are raised to at least 1. The old SDL window is destroyed only once its replacement
// exists, so a failed call leaves the window as it was.
bool platformCreateSdlWindow(HWND window) {
    platformApplyPixelFormat(window->deviceContext.pixelFormat ? &window->deviceContext.descriptor : nullptr);
    SDL_Window* created = SDL_CreateWindow("", window->x, window->y, std::max(window->clientWidth, 1),
                                           std::max(window->clientHeight, 1), sdlWindowFlags(*window));
    if (!created) return false;
    int modeWidth = 0, modeHeight = 0;
    platformFullscreenMode(&modeWidth, &modeHeight);
    // This flag bit is also part of desktop full screen, so both full-screen kinds get the display
    // mode in force.
    if (SDL_GetWindowFlags(created) & SDL_WINDOW_FULLSCREEN) {
        SDL_DisplayMode mode{SDL_PIXELFORMAT_UNKNOWN, modeWidth, modeHeight, 0, nullptr};
        SDL_SetWindowDisplayMode(created, &mode);
    }
    if (window->sdlWindow) SDL_DestroyWindow(window->sdlWindow);
    window->sdlWindow = created;
    return true;
}

// Only a null name, meaning the program, gives a handle.
HMODULE GetModuleHandleA(LPCSTR moduleName) { return moduleName ? nullptr : &programModule; }

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
    if (platformShouldFail("RegisterClassA")) return 0;
    // Fails on an armed failure, on a missing name or procedure, and on a name already registered.
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) return 0;
    if (findClass(windowClass->lpszClassName)) return 0;
    classes.push_back({windowClass->lpszClassName, windowClass->lpfnWndProc, windowClass->hInstance});
    return static_cast<ATOM>(classes.size());
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    if (platformShouldFail("UnregisterClassA")) return FALSE;
    WindowClass* found = findClass(className);
    // A class is kept while any window of it remains, or when the instance differs from the one it
    // was registered with.
    if (!found || found->instance != instance) return FALSE;
    bool inUse = std::any_of(windows.begin(), windows.end(), [&](const auto& w) { return w->className == className; });
    if (inUse) return FALSE;
    classes.erase(classes.begin() + (found - classes.data()));
    return TRUE;
}

bool platformClassRegistered(const std::string& className) { return findClass(className.c_str()) != nullptr; }

// Pop-ups gain no frame. The menu flag and extended style are ignored. For an overlapped window
// {0, 0, 640, 480} becomes {-8, -31, 648, 488}.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rect) return FALSE;
    if (!(style & WS_POPUP)) {
        rect->left -= frameSide;
        rect->right += frameSide;
        rect->top -= frameTop;
        rect->bottom += frameSide;
    }
    return TRUE;
}

// Video is started here, by platformVideoReady, if nothing has started it yet. The parent, menu,
// instance and creation parameter are not used.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
    if (platformShouldFail("CreateWindowExA")) return nullptr;
    WindowClass* windowClass = findClass(className);
    if (!windowClass || !platformVideoReady()) return nullptr;

    // The size given is the frame's; the client area is what AdjustWindowRectEx grew it from.
    RECT frame = {0, 0, 0, 0};
    // Growing an empty rectangle gives the frame's own size: 16 wide and 39 high for an overlapped
    // window, nothing for a pop-up.
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    auto window = std::make_unique<PlatformWindow>();
    window->className = windowClass->name;
    window->procedure = windowClass->procedure;
    window->style = style;
    window->exStyle = exStyle;
    window->x = x;
    window->y = y;
    // A frame smaller than its border gives a client area of 0; SDL still gets at least 1 x 1.
    window->clientWidth = std::max(width - (frame.right - frame.left), 0);
    window->clientHeight = std::max(height - (frame.bottom - frame.top), 0);
    window->deviceContext.window = window.get();
    // On failure the record is freed by its unique_ptr, never having been listed.
    if (!platformCreateSdlWindow(window.get())) return nullptr;
    SDL_SetWindowTitle(window->sdlWindow, windowName ? windowName : "");

    HWND handle = window.get();
    // The window is listed before WM_CREATE, so calls the procedure makes during creation, such as
    // GetDC, accept the handle.
    windows.push_back(std::move(window));
    // A result of -1 destroys the window, WM_DESTROY included, and the call returns null.
    if (handle->procedure(handle, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    // A pop-up learns its size at once; an overlapped window when it is first shown.
    if (handle->style & WS_POPUP) sendClientSize(handle);
    return handle;
}

BOOL DestroyWindow(HWND window) {
    if (platformShouldFail("DestroyWindow") || !platformWindowExists(window)) return FALSE;
    // Deactivation comes first, so the procedure sees WM_ACTIVATE before WM_DESTROY. After the
    // erase the handle no longer names a record.
    platformSetActive(window, false, false);
    window->procedure(window, WM_DESTROY, 0, 0);
    SDL_DestroyWindow(window->sdlWindow);
    windows.erase(std::find_if(windows.begin(), windows.end(), [&](const auto& w) { return w.get() == window; }));
    if (windows.empty()) SDL_EnableScreenSaver();
    return TRUE;
}

// Every command other than SW_HIDE shows the window, and the result is the previous visibility.
// The screen saver is consulted on every show, a repeated one included.
BOOL ShowWindow(HWND window, int command) {
    if (!platformWindowExists(window)) return FALSE;
    const BOOL wasVisible = window->visible;
    window->visible = command != SW_HIDE;
    if (window->visible) {
        SDL_ShowWindow(window->sdlWindow);
        // Showing activates the window; an overlapped one then gets the size it was not yet sent.
        if (!wasVisible) {
            platformSetActive(window, true, false);
            if (!(window->style & WS_POPUP)) sendClientSize(window);
        }
        consultScreenSaver(window);
    } else {
        SDL_HideWindow(window->sdlWindow);
    }
    return wasVisible;
}

BOOL SetForegroundWindow(HWND window) {
    if (!platformWindowExists(window)) return FALSE;
    SDL_RaiseWindow(window->sdlWindow);
    return TRUE;
}

// This raises the window like SetForegroundWindow and returns the given window.
HWND SetFocus(HWND window) {
    if (!platformWindowExists(window)) return nullptr;
    SDL_RaiseWindow(window->sdlWindow);
    return window;
}

// Reports the size stored by the last WM_SIZE this layer sent, or the one CreateWindowExA derived.
BOOL GetClientRect(HWND window, RECT* rect) {
    if (!platformWindowExists(window) || !rect) return FALSE;
    *rect = {0, 0, window->clientWidth, window->clientHeight};
    return TRUE;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
    if (!platformWindowExists(window)) return FALSE;
    SDL_SetWindowTitle(window->sdlWindow, text ? text : "");
    return TRUE;
}

// Every call returns the same device context, the one held in the window record. ReleaseDC returns
// 1 only for that pointer.
HDC GetDC(HWND window) {
    if (platformShouldFail("GetDC") || !platformWindowExists(window)) return nullptr;
    return &window->deviceContext;
}

int ReleaseDC(HWND window, HDC deviceContext) {
    if (platformShouldFail("ReleaseDC") || !platformWindowExists(window)) return 0;
    return deviceContext == &window->deviceContext ? 1 : 0;
}

// Each call allocates a new brush record.
HBRUSH CreateSolidBrush(COLORREF colour) { return new PlatformBrush{colour}; }

// Compares addresses against the list, so it never dereferences the handle it checks.
bool platformWindowExists(HWND window) {
    return window && std::any_of(windows.begin(), windows.end(), [&](const auto& w) { return w.get() == window; });
}

// Gives null for an ID that none of our windows has.
HWND platformWindowFromSdl(Uint32 sdlWindowId) {
    for (const auto& window : windows) {
        if (SDL_GetWindowID(window->sdlWindow) == sdlWindowId) return window.get();
    }
    return nullptr;
}

HWND platformAnyWindow() { return windows.empty() ? nullptr : windows.front().get(); }

int platformWindowCount() { return static_cast<int>(windows.size()); }

void* platformSdlWindow(HWND window) { return platformWindowExists(window) ? window->sdlWindow : nullptr; }

// Reached when DefWindowProcA handles a screen-saver or monitor-power command.
void platformAllowScreenSaver() { screenSaverAllowed = true; }

// With no windows, the screen saver is never reported held off, whatever the flag says.
bool platformScreenSaverHeldOff() { return !windows.empty() && !screenSaverAllowed; }
