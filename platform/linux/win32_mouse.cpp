// The mouse as Win32 gives it: SDL's mouse events become posted messages with the pointer in the
// receiving window's client pixels (the wheel's in screen pixels), and a window may capture the
// mouse to follow a drag beyond its edges.

#include "platform/linux/win32_internal.h"

#include <cmath>

namespace {

HWND captured = nullptr;
WPARAM heldButtons = 0;  // MK_ flags of the buttons down, as the events so far left them

WPARAM buttonFlag(Uint8 button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return MK_LBUTTON;
    case SDL_BUTTON_MIDDLE: return MK_MBUTTON;
    case SDL_BUTTON_RIGHT: return MK_RBUTTON;
    default: return 0;
    }
}

WPARAM keyFlags() {
    const SDL_Keymod mod = SDL_GetModState();
    return ((mod & KMOD_SHIFT) ? MK_SHIFT : 0) | ((mod & KMOD_CTRL) ? MK_CONTROL : 0);
}

WPARAM motionButtons(Uint32 state) {
    return ((state & SDL_BUTTON_LMASK) ? MK_LBUTTON : 0) | ((state & SDL_BUTTON_MMASK) ? MK_MBUTTON : 0) |
           ((state & SDL_BUTTON_RMASK) ? MK_RBUTTON : 0);
}

// Each coordinate a signed 16-bit word, x in the low one.
LPARAM pointLParam(int x, int y) {
    return MAKELPARAM(static_cast<WORD>(static_cast<std::int16_t>(x)), static_cast<WORD>(static_cast<std::int16_t>(y)));
}

POINT clientOrigin(HWND window) {
    int x = 0, y = 0;
    SDL_GetWindowPosition(window->sdlWindow, &x, &y);
    return {x, y};
}

// The window a pointer message goes to, with the point moved into its client area: the capturing
// window, else the one under the pointer.
HWND pointerTarget(Uint32 sdlWindowId, int* x, int* y) {
    HWND under = platformWindowFromSdl(sdlWindowId);
    if (!platformWindowExists(captured)) return under;
    if (under && under != captured) {
        const POINT from = clientOrigin(under), to = clientOrigin(captured);
        *x += from.x - to.x;
        *y += from.y - to.y;
    }
    return captured;
}

void translateButton(const SDL_MouseButtonEvent& event) {
    const WPARAM flag = buttonFlag(event.button);
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    heldButtons = down ? heldButtons | flag : heldButtons & ~flag;
    if (event.button != SDL_BUTTON_LEFT) return;
    int x = event.x, y = event.y;
    HWND window = pointerTarget(event.windowID, &x, &y);
    if (!window) return;
    platformPostMessage(window, down ? WM_LBUTTONDOWN : WM_LBUTTONUP, heldButtons | keyFlags(), pointLParam(x, y));
}

void translateMotion(const SDL_MouseMotionEvent& event) {
    int x = event.x, y = event.y;
    HWND window = pointerTarget(event.windowID, &x, &y);
    if (window) platformPostMessage(window, WM_MOUSEMOVE, motionButtons(event.state) | keyFlags(), pointLParam(x, y));
}

// The wheel goes to the window with the keyboard focus, its delta in 120ths of a notch (positive
// away from the user) in wParam's high word, the pointer in screen pixels.
void translateWheel(const SDL_MouseWheelEvent& event) {
    HWND window = nullptr;
    if (SDL_Window* focus = SDL_GetKeyboardFocus()) window = platformWindowFromSdl(SDL_GetWindowID(focus));
    HWND under = platformWindowFromSdl(event.windowID);
    if (!window) window = under;
    if (!window) return;
    const float notches = event.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.preciseY : event.preciseY;
    const long delta = std::lround(notches * WHEEL_DELTA);
    if (delta == 0) return;
    const POINT origin = clientOrigin(under ? under : window);
    const WORD keys = static_cast<WORD>(heldButtons | keyFlags());
    platformPostMessage(window, WM_MOUSEWHEEL, MAKEWPARAM(keys, static_cast<WORD>(static_cast<std::int16_t>(delta))),
                        pointLParam(event.mouseX + origin.x, event.mouseY + origin.y));
}

}  // namespace

void platformTranslateMouse(const SDL_Event& event) {
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return translateButton(event.button);
    case SDL_MOUSEMOTION: return translateMotion(event.motion);
    case SDL_MOUSEWHEEL: return translateWheel(event.wheel);
    default: return;
    }
}

// The window losing the capture is told so, with the one taking it.
HWND SetCapture(HWND window) {
    HWND previous = platformWindowExists(captured) ? captured : nullptr;
    captured = platformWindowExists(window) ? window : nullptr;
    SDL_CaptureMouse(captured ? SDL_TRUE : SDL_FALSE);
    if (previous && previous != captured) {
        previous->procedure(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(captured));
    }
    return previous;
}

BOOL ReleaseCapture() {
    HWND previous = platformWindowExists(captured) ? captured : nullptr;
    captured = nullptr;
    SDL_CaptureMouse(SDL_FALSE);
    if (previous) previous->procedure(previous, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
    if (!platformWindowExists(window) || !point) return FALSE;
    const POINT origin = clientOrigin(window);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}
