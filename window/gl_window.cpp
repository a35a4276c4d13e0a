// The window and its GL context: brought up in one go, torn down in reverse, every failure told.

#include "window/gl_window.h"

#include "platform/gl.h"

#include <cstring>

namespace {

// openGlWindow registers the class under this name and closeGlWindow unregisters it by the same
// name, so both go through this one string.
const char* const windowClassName = "OpenGL";
const char* const windowTitle = "tarn - VORTIQ greetings";

// Asks for a double-buffered RGBA surface with 32 colour bits, a 16-bit depth buffer and no alpha,
// accumulation or stencil buffer; the coarse depth buffer is why the scene builder orders its tree
// from far to near.
GlWindowState initialWindowState() {
    GlWindowState state;
    state.pixelFormat = PIXELFORMATDESCRIPTOR{
        40,                                                         // nSize
        1,                                                          // nVersion
        PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER,  // dwFlags
        PFD_TYPE_RGBA,                                              // iPixelType
        32,                                                         // cColorBits
        0, 0, 0, 0, 0, 0,                                           // colour bits and shifts
        0, 0,                                                       // no alpha buffer
        0, 0, 0, 0, 0,                                              // no accumulation buffer
        16,                                                         // cDepthBits
        0,                                                          // cStencilBits
        0,                                                          // cAuxBuffers
        PFD_MAIN_PLANE,                                             // iLayerType
        0,                                                          // bReserved
        0, 0, 0                                                     // layer, visible and damage masks
    };
    return state;
}

// The boxes have no owner window, so they still show when the window was never made or is already
// gone.
void showError(const char* text, UINT type) { MessageBoxA(nullptr, text, "ERROR", type); }

// Releases whatever opening got to, then tells the user, so the display is back and the
// window gone when the message is read.
bool failOpening(const char* text) {
    // closeGlWindow checks each handle before releasing it, so it copes with a window that was
    // only half opened, and it puts the display mode back while fullscreen is set.
    closeGlWindow();
    showError(text, MB_OK | MB_ICONEXCLAMATION);
    return false;
}

// Only width, height and 32 bits per pixel are asked for, and the driver picks the rest;
// CDS_FULLSCREEN makes the mode change temporary.
bool switchToFullscreen(int width, int height) {
    DEVMODEA mode;
    std::memset(&mode, 0, sizeof(mode));
    mode.dmSize = sizeof(mode);
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmBitsPerPel = 32;
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    return ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}

}  // namespace

// Needs a current context, so it runs only after showWithGlContext has succeeded. GL_LEQUAL lets a
// surface at exactly the same depth as one drawn before it still pass the depth test.
void setGlDefaults() {
    glEnable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

// Opening, context creation and closing all share this state, and a null handle in it means there
// is nothing to release.
GlWindowState glWindow = initialWindowState();

// The order is fixed: register the class, pick fullscreen or windowed mode, size the frame, create
// the window, bind the GL context, then set the viewport and the GL defaults.
bool openGlWindow(int width, int height) {
    // Set before the mode switch, so that any later failure makes closeGlWindow restore the
    // display.
    glWindow.fullscreen = true;
    glWindow.instanceHandle = GetModuleHandleA(nullptr);

    WNDCLASSA windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = windowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = glWindow.instanceHandle;
    windowClass.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = windowClassName;
    // Nothing else exists yet, so the function returns without calling closeGlWindow.
    if (!RegisterClassA(&windowClass)) {
        showError("Failed to register the window class", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }

    DWORD exStyle = WS_EX_APPWINDOW;
    DWORD style = WS_POPUP;
    // Fullscreen keeps the borderless popup style and hides the cursor, and closeGlWindow shows
    // the cursor again.
    if (switchToFullscreen(width, height)) {
        ShowCursor(FALSE);
    } else if (MessageBoxA(nullptr,
                           "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?",
                           "Vesk GL", MB_YESNO | MB_ICONEXCLAMATION) == IDYES) {
        glWindow.fullscreen = false;
        exStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
        style = WS_OVERLAPPEDWINDOW;
    } else {
        showError("Program will close now.", MB_OK | MB_ICONSTOP);
        return false;
    }

    // Grows the client rectangle by the borders and caption of the chosen style, so the drawable
    // area is exactly width by height; a bare popup gets no border added.
    RECT frame = {0, 0, width, height};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    glWindow.windowHandle = CreateWindowExA(exStyle, windowClassName, windowTitle,
                                            style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, frame.right - frame.left,
                                            frame.bottom - frame.top, nullptr, nullptr, glWindow.instanceHandle, nullptr);
    if (!glWindow.windowHandle) return failOpening("Window Creation Error.");

    // Each message belongs to one step of showWithGlContext, and the first step that fails hands
    // its message back to failOpening.
    if (const char* failure = showWithGlContext({"Can't Create A GL Device Context.", "Can't Find Suitable PixelFormat",
                                                 "Can't Set The PixelFormat", "Can't Create A GL Rendering Context.",
                                                 "Can't Activate The Rendering Context"})) {
        return failOpening(failure);
    }

    resizeViewport(width, height);
    setGlDefaults();
    return true;
}

// Each step needs the one before it: device context, a matching pixel format, setting that format,
// creating the context, then making it current. The function returns null on success; handles
// already obtained stay in glWindow so that closeGlWindow can free them.
const char* showWithGlContext(const GlContextFailures& failures) {
    ShowWindow(glWindow.windowHandle, SW_SHOW);
    SetForegroundWindow(glWindow.windowHandle);
    SetFocus(glWindow.windowHandle);

    glWindow.deviceContext = GetDC(glWindow.windowHandle);
    if (!glWindow.deviceContext) return failures.deviceContext;
    const int format = ChoosePixelFormat(glWindow.deviceContext, &glWindow.pixelFormat);
    // ChoosePixelFormat returns 0 when no format matches the request.
    if (!format) return failures.choosePixelFormat;
    if (!SetPixelFormat(glWindow.deviceContext, format, &glWindow.pixelFormat)) return failures.setPixelFormat;
    glWindow.renderContext = wglCreateContext(glWindow.deviceContext);
    if (!glWindow.renderContext) return failures.createContext;
    if (!wglMakeCurrent(glWindow.deviceContext, glWindow.renderContext)) return failures.makeCurrent;
    return nullptr;
}

// Releases everything in reverse order of opening; a failing step shows a message and closing goes
// on with the next step.
void closeGlWindow() {
    const UINT type = MB_OK | MB_ICONINFORMATION;
    if (glWindow.fullscreen) {
        ChangeDisplaySettingsA(nullptr, 0);
        ShowCursor(TRUE);
    }
    if (glWindow.renderContext) {
        // The context has to stop being current before it can be deleted.
        if (!wglMakeCurrent(nullptr, nullptr)) {
            MessageBoxA(nullptr, "Release Of DC And RC Failed.", "SHUTDOWN ERROR", type);
        }
        if (!wglDeleteContext(glWindow.renderContext)) {
            MessageBoxA(nullptr, "Release Rendering Context Failed.", "SHUTDOWN ERROR", type);
        }
        glWindow.renderContext = nullptr;
    }
    if (glWindow.deviceContext && !ReleaseDC(glWindow.windowHandle, glWindow.deviceContext)) {
        MessageBoxA(nullptr, "Release Device Context Failed.", "SHUTDOWN ERROR", type);
        glWindow.deviceContext = nullptr;
    }
    if (glWindow.windowHandle && !DestroyWindow(glWindow.windowHandle)) {
        MessageBoxA(nullptr, "Could Not Release hWnd.", "SHUTDOWN ERROR", type);
        glWindow.windowHandle = nullptr;
    }
    if (!UnregisterClassA(windowClassName, glWindow.instanceHandle)) {
        MessageBoxA(nullptr, "Could Not Unregister Class.", "SHUTDOWN ERROR", type);
        glWindow.instanceHandle = nullptr;
    }
}
