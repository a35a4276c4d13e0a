// The thread's message queue: SDL's events become the window messages a window procedure expects.
// As on the original platform, input is posted to the queue and taken by PeekMessageA, while
// window-state messages (size, activation, system commands) are sent: PeekMessageA hands them to
// the window procedure itself and never returns them.

#include "platform/linux/win32_internal.h"

#include <deque>

namespace {

// Posted messages in arrival order; PeekMessageA takes them from the front. Sent messages never
// enter this queue.
std::deque<MSG> queue;
// The quit request is kept apart from the queue, so WM_QUIT is returned only once every posted
// message has been taken. A second PostQuitMessage before that only replaces the exit code.
bool quitPosted = false;
int quitCode = 0;

// Each message is stamped with SDL's tick count and a zero point.
void post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    queue.push_back({window, message, wParam, lParam, SDL_GetTicks(), {0, 0}});
}

// Maps an SDL key to a virtual-key code, relying on letters, digits and F1 to F12 each being
// contiguous in both sets; SDLK_c gives 'A' + 2, that is 'C'. Unmapped keys give 0, which
// translateKey drops.
int virtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
    switch (key) {
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_TAB: return VK_TAB;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    default: return 0;
    }
}

// An event whose window is not one of ours, such as one with no focused window, goes to the first
// window created. A repeated key-down sets bit 30 of lParam, the previous-key-state bit.
void translateKey(const SDL_KeyboardEvent& key) {
    HWND window = platformWindowFromSdl(key.windowID);
    if (!window) window = platformAnyWindow();
    const int code = virtualKey(key.keysym.sym);
    if (!window || code == 0) return;
    // With Alt held, keys are system keys, which the procedure sees apart from the others.
    const bool system = (key.keysym.mod & KMOD_ALT) || code == VK_MENU;
    // Alt on its own also counts as a system key, through the VK_MENU test above.
    const bool down = key.type == SDL_KEYDOWN;
    post(window, system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP),
         static_cast<WPARAM>(code), key.repeat ? 0x40000000 : 0);
}

// Calls the procedure at once, bypassing the queue, and discards its result. Callers pass only
// windows they have just found in the window list.
void send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    window->procedure(window, message, wParam, lParam);
}

// The stored client size is updated before the call, so GetClientRect made from inside the
// procedure already sees the new size.
void sendSize(HWND window, WPARAM kind, int width, int height) {
    window->clientWidth = width;
    window->clientHeight = height;
    send(window, WM_SIZE, kind, MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
}

}  // namespace

void platformSetActive(HWND window, bool active, bool minimised);

namespace {

// Minimising sends the zero size first and the deactivation after it; restoring activates first
// and then sends the size. A size change equal to the stored size is dropped, so the SIZE_CHANGED
// that follows a restore does not repeat the WM_SIZE already sent.
void translateWindowEvent(const SDL_WindowEvent& event) {
    HWND window = platformWindowFromSdl(event.windowID);
    if (!window) return;
    int width = 0, height = 0;
    SDL_GetWindowSize(window->sdlWindow, &width, &height);
    switch (event.event) {
    case SDL_WINDOWEVENT_MINIMIZED:
        sendSize(window, SIZE_MINIMIZED, 0, 0);
        platformSetActive(window, false, true);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        platformSetActive(window, true, false);
        sendSize(window, SIZE_RESTORED, width, height);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        platformSetActive(window, true, false);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // Losing focus because of minimising reports the window as minimised in WM_ACTIVATE.
        platformSetActive(window, false, (SDL_GetWindowFlags(window->sdlWindow) & SDL_WINDOW_MINIMIZED) != 0);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (width != window->clientWidth || height != window->clientHeight) sendSize(window, SIZE_RESTORED, width, height);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        // The close button takes the same path as Alt+F4: DefWindowProcA turns SC_CLOSE into
        // WM_CLOSE, whose default handling destroys the window.
        send(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    default:
        break;
    }
}

void translate(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        translateKey(event.key);
        break;
    case SDL_WINDOWEVENT:
        translateWindowEvent(event.window);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
        platformTranslateMouse(event);
        break;
    case SDL_QUIT:
        // The desktop's quit reaches the window as a close request.
        if (HWND window = platformAnyWindow()) send(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    default:
        break;
    }
}

}  // namespace

// The window, filter and range arguments are ignored, so every message is returned. SDL is polled
// only once video has been started, so calling this before any window exists does not start video.
// All pending SDL events are translated first, which means sent messages reach their procedures
// during this call.
BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) {
    if (!message) return FALSE;
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) translate(event);
    }
    if (!queue.empty()) {
        *message = queue.front();
        // Without PM_REMOVE the message stays at the front, and the next call returns it again.
        if (removeMessage & PM_REMOVE) queue.pop_front();
        return TRUE;
    }
    if (quitPosted) {
        *message = {nullptr, WM_QUIT, static_cast<WPARAM>(quitCode), 0, SDL_GetTicks(), {0, 0}};
        if (removeMessage & PM_REMOVE) quitPosted = false;
        return TRUE;
    }
    return FALSE;
}

// A key that types a character is followed in the queue by that character, as a US keyboard
// layout gives it: letters in lower case, digits, punctuation, and the control keys' codes.
BOOL TranslateMessage(const MSG* message) {
    // Returns TRUE for every key-down, whether or not a character follows. Pressing Q posts 'q',
    // and Return posts 13, its own code. Shift is not consulted. The character goes to the back of
    // the queue, behind any input already posted.
    if (!message || (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN)) return FALSE;
    const WPARAM key = message->wParam;
    WPARAM character = 0;
    if (key >= 'A' && key <= 'Z') character = key - 'A' + 'a';
    if ((key >= '0' && key <= '9') || key == VK_ESCAPE || key == VK_RETURN || key == VK_SPACE || key == VK_TAB ||
        key == VK_BACK) {
        character = key;
    }
    if (key == static_cast<WPARAM>(VK_OEM_COMMA)) character = ',';
    if (key == static_cast<WPARAM>(VK_OEM_PERIOD)) character = '.';
    if (key == static_cast<WPARAM>(VK_OEM_4)) character = '[';
    if (key == static_cast<WPARAM>(VK_OEM_6)) character = ']';
    // A system key-down gives WM_SYSCHAR, and the key's lParam, repeat bit included, is carried
    // over.
    if (character) post(message->hwnd, message->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, character, message->lParam);
    return TRUE;
}

void platformPostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    post(window, message, wParam, lParam);
}

LRESULT DispatchMessageA(const MSG* message) {
    // A message for a window destroyed since it was posted is dropped, as is WM_QUIT, whose window
    // is null.
    if (!message || !platformWindowExists(message->hwnd)) return 0;
    return message->hwnd->procedure(message->hwnd, message->message, message->wParam, message->lParam);
}

void PostQuitMessage(int exitCode) {
    quitPosted = true;
    quitCode = exitCode;
}

void platformAllowScreenSaver();

// Only close, minimise, screen-saver, monitor-power and Alt+F4 requests do anything; every other
// message returns 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!platformWindowExists(window)) return 0;
    switch (message) {
    case WM_SYSCOMMAND:
        // The low four bits of a system command are masked off before the command is matched.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: return window->procedure(window, WM_CLOSE, 0, 0);
        case SC_MINIMIZE: SDL_MinimizeWindow(window->sdlWindow); return 0;
        case SC_SCREENSAVE:
        // Reaching default handling is how a procedure lets these run; consultScreenSaver resets
        // the flag before asking and reads it afterwards.
        case SC_MONITORPOWER: platformAllowScreenSaver(); return 0;
        default: return 0;
        }
    case WM_SYSKEYDOWN:
        if (wParam == static_cast<WPARAM>(VK_F4)) return window->procedure(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    default:
        return 0;
    }
}
