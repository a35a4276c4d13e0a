// A hidden window with a current compatibility-profile GL context, for tests that draw.
// Throws std::runtime_error when the context cannot be made.
#pragma once

class GlTestContext {
public:
    explicit GlTestContext(int width = 64, int height = 64);
    ~GlTestContext();
    GlTestContext(const GlTestContext&) = delete;
    GlTestContext& operator=(const GlTestContext&) = delete;

private:
    // The platform's own: SDL's window and context on Linux, a window and WGL context on Windows.
    void* window = nullptr;
    void* context = nullptr;
};
