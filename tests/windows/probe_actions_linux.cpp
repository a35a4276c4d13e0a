// The probe's actions on Linux: the events SDL would receive from the display server.

#include "tests/windows/probe_actions.h"

#include "platform/linux/control.h"

#include <SDL.h>

namespace {

// Only leftButton changes this, before it pushes its event, so every motion pushed while the left
// button is down carries SDL_BUTTON_LMASK: the mouse scenario's drag to 150,260 arrives with the
// left button held.
Uint32 buttonsHeld = 0;  // as the display server's motion events tell them

// Events are routed by SDL window ID, so each pushed event is given the ID of the SDL window
// behind the probe's HWND.
Uint32 sdlWindowId(HWND window) { return SDL_GetWindowID(static_cast<SDL_Window*>(platformSdlWindow(window))); }

// Only the type, the window ID and the kind are set; the event's data fields stay zero.
void pushWindowEvent(HWND window, SDL_WindowEventID kind) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = sdlWindowId(window);
    event.window.event = static_cast<Uint8>(kind);
    SDL_PushEvent(&event);
}

}  // namespace

// Both the key symbol and the scancode are filled in, so the event names Escape whichever of the
// two is read.
void pressEscape(HWND window, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = sdlWindowId(window);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = SDLK_ESCAPE;
    event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    SDL_PushEvent(&event);
}

void requestClose(HWND window) { pushWindowEvent(window, SDL_WINDOWEVENT_CLOSE); }

// A user's minimise is queued as two window events, the minimise first and then the loss of focus.
void minimise(HWND window) {
    pushWindowEvent(window, SDL_WINDOWEVENT_MINIMIZED);
    pushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_LOST);
}

// Restoring is the reverse pair: the window restored first, then focus given back.
void restore(HWND window) {
    pushWindowEvent(window, SDL_WINDOWEVENT_RESTORED);
    pushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
}

// The probe's window covers the screen from its top left: screen and client points are the same.
void movePointer(HWND window, int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = sdlWindowId(window);
    // The held buttons go with every move, as the display server's motion events report them.
    event.motion.state = buttonsHeld;
    event.motion.x = x;
    event.motion.y = y;
    SDL_PushEvent(&event);
}

void leftButton(HWND window, int x, int y, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = sdlWindowId(window);
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    // Set on a press and cleared on a release, before the event is queued, so a later movePointer
    // reports the state this press or release left.
    buttonsHeld = down ? buttonsHeld | SDL_BUTTON_LMASK : buttonsHeld & ~SDL_BUTTON_LMASK;
    SDL_PushEvent(&event);
}

void turnWheel(HWND window, int x, int y, int notches) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = sdlWindowId(window);
    // The whole-notch and the precise amounts agree: for example -2 notches gives y -2 and
    // preciseY -2.0.
    event.wheel.y = notches;
    event.wheel.preciseY = static_cast<float>(notches);
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    event.wheel.mouseX = x;
    event.wheel.mouseY = y;
    SDL_PushEvent(&event);
}

void answerMessageBoxes(const std::vector<int>& answers) { platformAnswerMessageBoxes(answers); }

// Once the layer has switched the display, the mode is the last change it made; otherwise it is
// the desktop window's size.
std::string currentDisplayMode() {
    int width = 0, height = 0;
    if (platformDisplayModeChanged()) {
        const DisplayModeChange& last = platformDisplayModeChanges().back();
        width = static_cast<int>(last.width);
        height = static_cast<int>(last.height);
    } else {
        RECT desktop{};
        GetWindowRect(GetDesktopWindow(), &desktop);
        width = desktop.right;
        height = desktop.bottom;
    }
    return std::to_string(width) + "x" + std::to_string(height);
}
