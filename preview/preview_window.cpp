// The preview's window through the Win32 calls (the system's own on Windows, our layer over SDL2 on
// Linux), with the show's pixel format and GL defaults.

#include "preview/preview_window.h"

#include "window/gl_window.h"

#include "platform/gl.h"

namespace {

const char* const windowClassName = "vortiq-preview";
constexpr DWORD windowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD windowExStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;

std::vector<PreviewCommand>* typed = nullptr;
bool quitRequested = false;
bool resized = false;
std::vector<PointerEvent> pointerEvents;
bool dragging = false;  // the left button is down and the window has the mouse
POINT lastPointer{0, 0};
int wheelRest = 0;  // a fine wheel's turn short of a notch

// The point of a button or move message: two signed words, x in the low one.
POINT pointOf(LPARAM lParam) {
    const DWORD words = static_cast<DWORD>(lParam);
    return {static_cast<short>(LOWORD(words)), static_cast<short>(HIWORD(words))};
}

void pointer(PointerEvent::Kind kind, POINT at) {
    lastPointer = at;
    pointerEvents.push_back({kind, static_cast<int>(at.x), static_cast<int>(at.y), 0});
}

void buttonDown(HWND window, LPARAM lParam) {
    dragging = true;
    SetCapture(window);
    pointer(PointerEvent::Kind::press, pointOf(lParam));
}

// Let go, or the capture lost (another window took the mouse): the drag ends where it was.
void dragEnds(POINT at) {
    if (!dragging) return;
    dragging = false;
    pointer(PointerEvent::Kind::release, at);
}

// The wheel's point is on the screen; notches are counted only over the picture.
void wheel(HWND window, WPARAM wParam, LPARAM lParam) {
    POINT at = pointOf(lParam);
    RECT client = {0, 0, 0, 0};
    if (!ScreenToClient(window, &at) || !GetClientRect(window, &client)) return;
    if (at.x < client.left || at.y < client.top || at.x >= client.right || at.y >= client.bottom) return;
    wheelRest += static_cast<short>(HIWORD(static_cast<DWORD>(wParam)));
    const int steps = wheelRest / WHEEL_DELTA;
    wheelRest -= steps * WHEEL_DELTA;
    if (steps == 0) return;
    pointerEvents.push_back({PointerEvent::Kind::wheel, static_cast<int>(at.x), static_cast<int>(at.y), steps});
}

void command(PreviewCommand c) {
    if (typed) typed->push_back(c);
}

void keyDown(WPARAM key) {
    switch (key) {
    case VK_ESCAPE: PostQuitMessage(0); return;
    case VK_SPACE: return command(PreviewCommand::playPause);
    case VK_LEFT: return command(PreviewCommand::back1);
    case VK_RIGHT: return command(PreviewCommand::on1);
    case VK_PRIOR: return command(PreviewCommand::back10);
    case VK_NEXT: return command(PreviewCommand::on10);
    case VK_HOME: return command(PreviewCommand::toStart);
    case VK_END: return command(PreviewCommand::toFadeOut);
    case VK_TAB: return command(PreviewCommand::overlay);
    default: return;
    }
}

// Characters, so that the punctuation keys are found wherever a keyboard layout puts them.
void character(WPARAM typedCharacter) {
    switch (typedCharacter) {
    case ',': return command(PreviewCommand::frameBack);
    case '.': return command(PreviewCommand::frameOn);
    case '[': return command(PreviewCommand::loopStart);
    case ']': return command(PreviewCommand::loopEnd);
    case 'l': case 'L': return command(PreviewCommand::loopToggle);
    case 'r': case 'R': return command(PreviewCommand::reload);
    default: return;
    }
}

LRESULT CALLBACK previewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (takeCommonWindowMessage(message, wParam)) return 0;
    switch (message) {
    // Not the show's resize: the viewport is set once the messages are taken, as a drag sends many
    // sizes (and one may come before the context exists), and a minimised window keeps its size.
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED) {
            glWindow.width = LOWORD(static_cast<DWORD>(lParam));
            glWindow.height = HIWORD(static_cast<DWORD>(lParam));
            resized = true;
        }
        return 0;
    // The keys are the author's commands, not the show's key table.
    case WM_KEYDOWN:
        keyDown(wParam);
        return 0;
    case WM_CHAR:
        character(wParam);
        return 0;
    case WM_LBUTTONDOWN:
        buttonDown(window, lParam);
        return 0;
    case WM_MOUSEMOVE:
        if (dragging) pointer(PointerEvent::Kind::drag, pointOf(lParam));
        return 0;
    case WM_LBUTTONUP:
        dragEnds(pointOf(lParam));
        ReleaseCapture();
        return 0;
    case WM_CAPTURECHANGED:
        dragEnds(lastPointer);
        return 0;
    case WM_MOUSEWHEEL:
        wheel(window, wParam, lParam);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool fail(const char* text) {
    closePreviewWindow();
    MessageBoxA(nullptr, text, "vortiq-preview", MB_OK | MB_ICONEXCLAMATION);
    return false;
}

}  // namespace

bool openPreviewWindow(int width, int height) {
    glWindow.fullscreen = false;
    glWindow.instanceHandle = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = previewWindowProc;
    windowClass.hInstance = glWindow.instanceHandle;
    windowClass.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = windowClassName;
    if (!RegisterClassA(&windowClass)) return fail("Cannot register the preview's window class.");

    RECT frame = {0, 0, width, height};
    AdjustWindowRectEx(&frame, windowStyle, FALSE, windowExStyle);
    glWindow.windowHandle = CreateWindowExA(windowExStyle, windowClassName, "vortiq-preview", windowStyle, 0, 0,
                                            frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                            glWindow.instanceHandle, nullptr);
    if (!glWindow.windowHandle) return fail("Cannot create the preview's window.");
    const char* const noPixelFormat = "Cannot set the window's pixel format.";
    const char* const noContext = "Cannot make a GL rendering context.";
    if (const char* failure = showWithGlContext(
            {"Cannot get the window's device context.", noPixelFormat, noPixelFormat, noContext, noContext})) {
        return fail(failure);
    }

    RECT client = {0, 0, width, height};
    GetClientRect(glWindow.windowHandle, &client);
    resizeViewport(client.right, client.bottom);
    resized = false;
    setGlDefaults();
    return true;
}

void closePreviewWindow() {
    if (glWindow.renderContext) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(glWindow.renderContext);
        glWindow.renderContext = nullptr;
    }
    if (glWindow.deviceContext) ReleaseDC(glWindow.windowHandle, glWindow.deviceContext);
    glWindow.deviceContext = nullptr;
    if (glWindow.windowHandle) DestroyWindow(glWindow.windowHandle);
    glWindow.windowHandle = nullptr;
    UnregisterClassA(windowClassName, glWindow.instanceHandle);
}

void setPreviewTitle(const std::string& title) { SetWindowTextA(glWindow.windowHandle, title.c_str()); }

bool pumpPreviewMessages(std::vector<PreviewCommand>& commands) {
    typed = &commands;
    MSG message = {};
    while (!quitRequested && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quitRequested = true;
            break;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    typed = nullptr;
    if (resized && glWindow.renderContext) resizeViewport(static_cast<int>(glWindow.width), static_cast<int>(glWindow.height));
    return !quitRequested;
}

bool takePreviewResize() {
    const bool was = resized;
    resized = false;
    return was;
}

bool previewWindowActive() { return glWindow.active; }

std::vector<PointerEvent> takePointerEvents() {
    std::vector<PointerEvent> taken;
    taken.swap(pointerEvents);
    return taken;
}
