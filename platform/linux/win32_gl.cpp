// Pixel formats, rendering contexts and buffer swaps over SDL's GL contexts.

#include "platform/linux/control.h"
#include "platform/linux/win32_internal.h"

#include <GL/gl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Every context made by wglCreateContext and not yet deleted. Handles are looked up here, so a
// pointer that is not in the list is refused before any of its fields are read.
std::vector<PlatformRenderContext*> renderContexts;
// The context last made current through wglMakeCurrent, or null. SwapBuffers and FillRect act only
// on this context's window.
PlatformRenderContext* currentContext = nullptr;

bool contextExists(HGLRC context) {
    return context && std::find(renderContexts.begin(), renderContexts.end(), context) != renderContexts.end();
}

// The driver name is read on the first call and kept in a static for the rest of the run.
bool offscreenVideo() {
    static const bool offscreen = std::string(SDL_GetCurrentVideoDriver()) == "offscreen";
    return offscreen;
}

// A device context is usable only while the window it points to still exists.
bool deviceContextValid(HDC deviceContext) {
    return deviceContext && platformWindowExists(deviceContext->window);
}

}  // namespace

bool platformCreateSdlWindow(HWND window);

// Without a descriptor, windows are made for the common double-buffered RGB format with a
// 16-bit depth buffer; a descriptor that asks for another one recreates the window's surface.
void platformApplyPixelFormat(const PIXELFORMATDESCRIPTOR* descriptor) {
    const int colourBits = descriptor ? descriptor->cColorBits : 32;
    // Example: 32 or 24 colour bits give 8 bits per channel, 16 or 15 give 5, and anything lower
    // gives 3.
    const int channelBits = colourBits >= 24 ? 8 : colourBits >= 15 ? 5 : 3;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channelBits);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channelBits);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channelBits);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, descriptor ? descriptor->cAlphaBits : 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, descriptor ? descriptor->cDepthBits : 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, descriptor ? descriptor->cStencilBits : 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, descriptor ? (descriptor->dwFlags & PFD_DOUBLEBUFFER) != 0 : 1);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, descriptor ? descriptor->cAccumRedBits : 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, descriptor ? descriptor->cAccumGreenBits : 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, descriptor ? descriptor->cAccumBlueBits : 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, descriptor ? descriptor->cAccumAlphaBits : 0);
    // The profile and version requested do not depend on the descriptor.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
}

// There is a single format, number 1. It is returned only when the descriptor asks for window
// drawing, OpenGL support and RGBA; otherwise the result is 0, which means failure.
int ChoosePixelFormat(HDC deviceContext, const PIXELFORMATDESCRIPTOR* descriptor) {
    if (platformShouldFail("ChoosePixelFormat") || !deviceContextValid(deviceContext) || !descriptor) return 0;
    const DWORD needed = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    if ((descriptor->dwFlags & needed) != needed || descriptor->iPixelType != PFD_TYPE_RGBA) return 0;
    return 1;
}

BOOL SetPixelFormat(HDC deviceContext, int format, const PIXELFORMATDESCRIPTOR* descriptor) {
    if (platformShouldFail("SetPixelFormat") || !deviceContextValid(deviceContext) || format != 1 || !descriptor) {
        return FALSE;
    }
    if (deviceContext->pixelFormat != 0) return FALSE;  // a window's pixel format is set once
    // This matches what platformApplyPixelFormat sets without a descriptor: double-buffered,
    // 32-bit colour, a 16-bit depth buffer, and no alpha, stencil or accumulation.
    const PIXELFORMATDESCRIPTOR defaultFormat{40, 1, PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER,
                                              PFD_TYPE_RGBA, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0,
                                              PFD_MAIN_PLANE, 0, 0, 0, 0};
    // Example: 24 colour bits with double buffering and a 16-bit depth buffer keep the existing
    // window. Asking for 24 depth bits or for a stencil buffer makes platformCreateSdlWindow
    // recreate it.
    const bool sameSurface = (descriptor->dwFlags & PFD_DOUBLEBUFFER) == (defaultFormat.dwFlags & PFD_DOUBLEBUFFER) &&
                             descriptor->cColorBits >= 24 && descriptor->cAlphaBits == 0 &&
                             descriptor->cDepthBits == 16 && descriptor->cStencilBits == 0 &&
                             descriptor->cAccumBits == 0;
    // The format is stored before the window is recreated and cleared again if that fails, so
    // after a failed call SetPixelFormat can still be called on this window.
    deviceContext->pixelFormat = format;
    deviceContext->descriptor = *descriptor;
    if (!sameSurface && !platformCreateSdlWindow(deviceContext->window)) {
        deviceContext->pixelFormat = 0;
        return FALSE;
    }
    platformApplyPixelFormat(descriptor);
    return TRUE;
}

// SDL makes a new context current; a WGL context only becomes current through wglMakeCurrent.
HGLRC wglCreateContext(HDC deviceContext) {
    if (platformShouldFail("wglCreateContext") || !deviceContextValid(deviceContext) ||
        deviceContext->pixelFormat == 0) {
        return nullptr;
    }
    // SDL reads the global GL attributes when the context is created. Another window's
    // SetPixelFormat may have overwritten them since, so this window's own descriptor is applied
    // again.
    platformApplyPixelFormat(&deviceContext->descriptor);
    SDL_GLContext glContext = SDL_GL_CreateContext(deviceContext->window->sdlWindow);
    if (!glContext) return nullptr;
    // Puts back the context that was current before, or none at all, undoing the switch SDL made.
    if (currentContext) {
        SDL_GL_MakeCurrent(currentContext->window->sdlWindow, currentContext->glContext);
    } else {
        SDL_GL_MakeCurrent(deviceContext->window->sdlWindow, nullptr);
    }
    // The record owns the SDL context, and only wglDeleteContext frees the two together.
    auto* context = new PlatformRenderContext{glContext, deviceContext->window};
    renderContexts.push_back(context);
    return context;
}

BOOL wglMakeCurrent(HDC deviceContext, HGLRC renderContext) {
    if (platformShouldFail("wglMakeCurrent")) return FALSE;
    if (!renderContext) {
        // currentContext is cleared even when its window is gone; SDL is only called while that
        // window still exists.
        if (currentContext && platformWindowExists(currentContext->window)) {
            SDL_GL_MakeCurrent(currentContext->window->sdlWindow, nullptr);
        }
        currentContext = nullptr;
        return TRUE;
    }
    if (!contextExists(renderContext) || !deviceContextValid(deviceContext)) return FALSE;
    // currentContext changes only after SDL succeeds, so a failed call keeps the previous context
    // current.
    if (SDL_GL_MakeCurrent(deviceContext->window->sdlWindow, renderContext->glContext) != 0) return FALSE;
    currentContext = renderContext;
    return TRUE;
}

BOOL wglDeleteContext(HGLRC renderContext) {
    if (platformShouldFail("wglDeleteContext") || !contextExists(renderContext)) return FALSE;
    // The context is released before it is freed, so currentContext never points at deleted
    // memory.
    if (currentContext == renderContext) wglMakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(renderContext->glContext);
    renderContexts.erase(std::find(renderContexts.begin(), renderContexts.end(), renderContext));
    delete renderContext;
    return TRUE;
}

BOOL SwapBuffers(HDC deviceContext) {
    // Swapping requires the current context to belong to this device context's window.
    if (!deviceContextValid(deviceContext) || !currentContext || currentContext->window != deviceContext->window) {
        return FALSE;
    }
    HWND window = deviceContext->window;
    // The observer hears about the swap, with the client size, before the frame goes to SDL.
    platformNotifySwap(window->clientWidth, window->clientHeight);
    SDL_GL_SwapWindow(window->sdlWindow);
    // An offscreen surface presents nothing, so nothing would ever wait for the frames queued
    // behind it: without a finish, a software driver's queue grows for as long as the show runs.
    if (offscreenVideo()) glFinish();
    return TRUE;
}

// Paints into the window's back buffer when its context is current; before that the window
// has nothing drawn yet and shows black.
int FillRect(HDC deviceContext, const RECT* rect, HBRUSH brush) {
    if (!deviceContextValid(deviceContext) || !rect || !brush) return 0;
    // When no context of this window is current, this reports success without drawing anything.
    if (!currentContext || currentContext->window != deviceContext->window) return 1;
    const COLORREF colour = brush->colour;
    // Pushing and popping the attributes leaves the caller's clear colour and scissor state as
    // they were.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
    glEnable(GL_SCISSOR_TEST);
    // GL puts the scissor origin at the bottom left, so y is flipped. Example: in a client 480
    // high, a rect with top 10 and bottom 110 gives y 370 and height 100.
    glScissor(rect->left, deviceContext->window->clientHeight - rect->bottom, rect->right - rect->left,
              rect->bottom - rect->top);
    // COLORREF keeps red in the low byte, then green, then blue. For example, 0x0000FF00 clears to
    // pure green.
    glClearColor((colour & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, ((colour >> 16) & 0xFF) / 255.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glPopAttrib();
    return 1;
}
