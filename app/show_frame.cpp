// The body of the frame loop: scene, fade-in, fade-out with the music's level, and the end.

#include "app/show_frame.h"

#include "platform/bass.h"

#include "platform/gl.h"

namespace {

constexpr GLbitfield colourAndDepth = 0x4100;

}  // namespace

bool drawShowFrame(Scene& scene, FadeOverlay& fadeIn, FadeOverlay& fadeOut, double t) {
    const float demoTime = static_cast<float>(t);
    glLoadIdentity();
    scene.drawSceneFrame(demoTime);
    if (t < fadeIn.duration + fadeInMargin) drawFade(fadeIn, demoTime);
    if (t > fadeOutStart) {
        drawFade(fadeOut, demoTime);
        BASS_SetVolume(static_cast<float>(1.0 - fadeOut.progress));
    }
    if (t > fadeOut.duration + endOffset) {
        glClear(colourAndDepth);
        return true;
    }
    return false;
}
