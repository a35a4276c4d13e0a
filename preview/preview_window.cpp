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
    switch (message) {
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED) {
            glWindow.width = LOWORD(static_cast<DWORD>(lParam));
            glWindow.height = HIWORD(static_cast<DWORD>(lParam));
            resized = true;
        }
        return 0;
    case WM_ACTIVATE:
        glWindow.active = HIWORD(wParam) == 0;
        return 0;
    case WM_CLOSE:
        PostQuitMessage(0);
        return 0;
    case WM_KEYDOWN:
        keyDown(wParam);
        return 0;
    case WM_CHAR:
        character(wParam);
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
    ShowWindow(glWindow.windowHandle, SW_SHOW);
    SetForegroundWindow(glWindow.windowHandle);
    SetFocus(glWindow.windowHandle);
    glWindow.deviceContext = GetDC(glWindow.windowHandle);
    if (!glWindow.deviceContext) return fail("Cannot get the window's device context.");
    const int format = ChoosePixelFormat(glWindow.deviceContext, &glWindow.pixelFormat);
    if (!format || !SetPixelFormat(glWindow.deviceContext, format, &glWindow.pixelFormat)) {
        return fail("Cannot set the window's pixel format.");
    }
    glWindow.renderContext = wglCreateContext(glWindow.deviceContext);
    if (!glWindow.renderContext || !wglMakeCurrent(glWindow.deviceContext, glWindow.renderContext)) {
        return fail("Cannot make a GL rendering context.");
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
