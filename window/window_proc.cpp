// The window procedure: keys, activity, size and close requests become the demo's state.

#include "window/gl_window.h"

#include "platform/gl.h"

#include <cstdint>

namespace {

void paintBlack(HWND window) {
    HDC deviceContext = GetDC(window);
    RECT client;
    GetClientRect(window, &client);
    FillRect(deviceContext, &client, CreateSolidBrush(0));
    ReleaseDC(window, deviceContext);
}

// Codes of 256 or more are ignored, so keys is only ever indexed within its bounds.
void setKey(WPARAM code, bool down) {
    if (code < sizeof(glWindow.keys)) glWindow.keys[code] = down;
}

}  // namespace

bool takeCommonWindowMessage(UINT message, WPARAM wParam) {
    switch (message) {
    case WM_ACTIVATE:
        // The high word of wParam is nonzero when the window is minimized, so active is false only
        // while it is minimized.
        glWindow.active = HIWORD(wParam) == 0;
        return true;
    case WM_CLOSE:
        PostQuitMessage(0);
        return true;
    default:
        return false;
    }
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Activation and close requests are fully handled here, so they never reach DefWindowProcA.
    if (takeCommonWindowMessage(message, wParam)) return 0;
    switch (message) {
    case WM_CREATE:
        paintBlack(window);
        return 0;
    case WM_SIZE:
        // The low word of lParam is the new client width and the high word is the height.
        resizeViewport(LOWORD(static_cast<std::uintptr_t>(lParam)), HIWORD(static_cast<std::uintptr_t>(lParam)));
        return 0;
    case WM_KEYDOWN:
        setKey(wParam, true);
        return 0;
    case WM_KEYUP:
        setKey(wParam, false);
        return 0;
    case WM_SYSCOMMAND:
        // Returning 0 blocks the screensaver and monitor power-off while the demo runs. Other
        // system commands fall through to DefWindowProcA.
        if (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER) return 0;
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void setWindowProjection() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Relies on height being nonzero, which resizeViewport ensures.
    const float aspect = static_cast<float>(glWindow.width) / static_cast<float>(glWindow.height);
    gluPerspective(45.0, aspect, static_cast<double>(0.01f), 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void resizeViewport(int width, int height) {
    // A minimized window reports height 0. Clamping it to 1 keeps the aspect division finite.
    if (height == 0) height = 1;
    glWindow.width = static_cast<unsigned>(width);
    glWindow.height = static_cast<unsigned>(height);
    glViewport(0, 0, width, height);
    setWindowProjection();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SwapBuffers(glWindow.deviceContext);
}
