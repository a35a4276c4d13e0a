// A hidden window with a current compatibility-profile GL context, for tests that draw.
// Throws std::runtime_error when the context cannot be made.
#pragma once

struct SDL_Window;

class GlTestContext {
public:
    explicit GlTestContext(int width = 64, int height = 64);
    ~GlTestContext();
    GlTestContext(const GlTestContext&) = delete;
    GlTestContext& operator=(const GlTestContext&) = delete;

private:
    SDL_Window* window = nullptr;
    void* context = nullptr;
};
