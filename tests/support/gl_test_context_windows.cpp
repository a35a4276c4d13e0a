// The test GL context on Windows: a hidden window with a double-buffered RGBA pixel format and a
// WGL context made current on it.
#include "tests/support/gl_test_context.h"

#include <windows.h>

#include <stdexcept>
#include <string>

namespace {

const char* const className = "vortiq gl test";

[[noreturn]] void fail(const char* step) {
    // GetLastError is read as the message is built, so callers must keep it set until then.
    throw std::runtime_error(std::string(step) + " failed, error " + std::to_string(GetLastError()));
}

void registerClassOnce() {
    // The function-local static registers the class once per process; a second RegisterClassA of
    // the same name would fail.
    static const bool registered = [] {
        WNDCLASSA windowClass{};
        // CS_OWNDC gives the window its own device context, so the pixel format set on it
        // persists.
        windowClass.style = CS_OWNDC;
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = className;
        return RegisterClassA(&windowClass) != 0;
    }();
    if (!registered) fail("RegisterClassA");
}

}  // namespace

GlTestContext::GlTestContext(int width, int height) {
    registerClassOnce();
    // WS_POPUP without WS_VISIBLE leaves the window hidden.
    HWND handle = CreateWindowExA(0, className, "gl test", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (!handle) fail("CreateWindowExA");
    window = handle;
    HDC deviceContext = GetDC(handle);
    PIXELFORMATDESCRIPTOR descriptor{};
    descriptor.nSize = sizeof descriptor;
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = 24;
    descriptor.cDepthBits = 16;
    descriptor.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(deviceContext, &descriptor);
    HGLRC renderContext = nullptr;
    // The steps short-circuit in order, and renderContext is set only once creation succeeds, so
    // cleanup knows what exists.
    if (format == 0 || !SetPixelFormat(deviceContext, format, &descriptor) ||
        !(renderContext = wglCreateContext(deviceContext)) || !wglMakeCurrent(deviceContext, renderContext)) {
        // The cleanup calls can overwrite the error, so it is saved and restored for fail to
        // report the step that failed.
        const DWORD error = GetLastError();
        if (renderContext) wglDeleteContext(renderContext);
        // A throwing constructor runs no destructor, so the window is destroyed here.
        DestroyWindow(handle);
        SetLastError(error);
        fail("the WGL context");
    }
    context = renderContext;
}

GlTestContext::~GlTestContext() {
    // The context is released from the thread before it is deleted.
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(static_cast<HGLRC>(context));
    DestroyWindow(static_cast<HWND>(window));
}
