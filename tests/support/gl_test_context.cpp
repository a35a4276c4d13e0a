/*
 * Makes a hidden SDL window and a compatibility-profile, double-buffered GL context with a 16-bit
 * depth buffer on it, which SDL makes current. The destructor releases both and the video
 * subsystem.
 */
#include "tests/support/gl_test_context.h"

#include <SDL2/SDL.h>

#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void fail(const char* step) {
    throw std::runtime_error(std::string(step) + ": " + SDL_GetError());
}

}  // namespace

GlTestContext::GlTestContext(int width, int height) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) fail("SDL_Init");
    // The attributes must be set before the window and context are made.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window = SDL_CreateWindow("gl test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                              height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) fail("SDL_CreateWindow");
    context = SDL_GL_CreateContext(static_cast<SDL_Window*>(window));
    if (!context) {
        // A throwing constructor runs no destructor, so the window is destroyed here.
        SDL_DestroyWindow(static_cast<SDL_Window*>(window));
        fail("SDL_GL_CreateContext");
    }
}

GlTestContext::~GlTestContext() {
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(static_cast<SDL_Window*>(window));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
