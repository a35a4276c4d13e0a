// The whole life of the show: window, scene, fades, clock and music, then the timed frame loop.

#include "app/show_frame.h"
#include "platform/bass.h"
#include "scene/scene.h"
#include "window/gl_window.h"

#include "platform/gl.h"

#include <cstdlib>
#include <new>
#include <string>

namespace {

constexpr GLbitfield colourAndDepth = 0x4100;

struct DemoClock {
    LARGE_INTEGER start;
    LARGE_INTEGER frequency;
    LARGE_INTEGER current;
};

// The start count is taken once per process.
bool firstStart = true;

// Zeroed storage leaves started at 0, so the fade's first drawn frame takes that frame's time as
// its start; only duration and kind are set here.
FadeOverlay* makeFade(std::int32_t kind) {
    auto* fade = static_cast<FadeOverlay*>(std::calloc(1, sizeof(FadeOverlay)));
    fade->duration = fadeLength;
    fade->kind = kind;
    return fade;
}

// Scene storage starts zeroed: the scene clock's members are read before anything sets them.
Scene* makeScene() {
    void* storage = std::calloc(1, sizeof(Scene));
    return new (storage) Scene();
}

// Needs the open window, since the output device is tied to glWindow.windowHandle; the stream is
// read from vortiq.ogg in the working folder and plays at full volume.
void startMusic() {
    BASS_Init(-1, 44100, BASS_DEVICE_STEREO, glWindow.windowHandle, nullptr);
    HSTREAM music = BASS_StreamCreateFile(FALSE, "vortiq.ogg", 0, 0, BASS_STREAM_AUTOFREE);
    BASS_SetVolume(1.0f);
    BASS_Start();
    BASS_ChannelPlay(music, FALSE);
}

// Closes the window first, then shows the scene's load failure text, and gives WinMain its exit
// code 1.
int refuseScene(const Scene& scene) {
    closeGlWindow();
    const std::string text = "Could not load the scene .\\scene.fbx:\n" + scene.loadFailure;
    MessageBoxA(nullptr, text.c_str(), "ERROR", MB_OK | MB_ICONEXCLAMATION);
    return 1;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RECT desktop = {0, 0, 0, 0};
    GetWindowRect(GetDesktopWindow(), &desktop);
    // The desktop rectangle's right and bottom are passed as the window's width and height.
    if (!openGlWindow(desktop.right, desktop.bottom)) return 1;

    Scene* scene = makeScene();
    if (!scene->loadFailure.empty()) return refuseScene(*scene);

    FadeOverlay* fadeIn = makeFade(FadeFromBlack);
    FadeOverlay* fadeOut = makeFade(FadeToBlack);

    DemoClock clock{};
    if (firstStart) {
        QueryPerformanceCounter(&clock.start);
        firstStart = false;
    }
    QueryPerformanceFrequency(&clock.frequency);
    // The music starts right after time zero is read, so show time and music begin together.
    startMusic();

    MSG message = {};
    bool endOfShow = false;
    for (;;) {
        // Every pending message is handled before any frame is drawn, since each one skips
        // straight to the next pass.
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) break;
            TranslateMessage(&message);
            DispatchMessageA(&message);
            continue;
        }
        // While the window is inactive nothing is drawn, but the clock keeps running, so drawing
        // resumes at the current show time.
        if (!glWindow.active) continue;
        if (glWindow.keys[VK_ESCAPE]) break;

        glClear(colourAndDepth);
        QueryPerformanceCounter(&clock.current);
        // Seconds since the start count: 27,000,000 ticks at a frequency of 10,000,000 give t =
        // 2.7.
        const double t = static_cast<double>(clock.current.QuadPart - clock.start.QuadPart) /
                         static_cast<double>(clock.frequency.QuadPart);
        endOfShow = drawShowFrame(*scene, *fadeIn, *fadeOut, t);
        SwapBuffers(glWindow.deviceContext);
        // The last frame, cleared to black, is swapped before the loop ends.
        if (endOfShow) break;
    }

    closeGlWindow();
    // After WM_QUIT this is the quit message's wParam; after Escape or the end of the show it is
    // whatever the last handled message held.
    return static_cast<int>(message.wParam);
}
