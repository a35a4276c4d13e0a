// The show's own frame, drawn at any time: the scene clock and both fades are set as the show
// leaves them when its frames come 60 a second, as vortiq-capture draws them, and then the frame
// loop's body draws the frame.

#include "preview/show_player.h"

#include "app/show_frame.h"
#include "preview/preview_clock.h"
#include "scene/scene.h"
#include "window/gl_window.h"

#include "platform/gl.h"

namespace {

constexpr GLbitfield colourAndDepth = 0x4100;

// The demo time of the show's first frame after fadeOutStart, when the fade-out starts its clock.
float fadeOutFirstFrame() {
    long long n = static_cast<long long>(fadeOutStart * previewFramesPerSecond);
    while (static_cast<double>(n) / previewFramesPerSecond <= fadeOutStart) ++n;
    return static_cast<float>(static_cast<double>(n) / previewFramesPerSecond);
}

// What a scene's loading sets: lighting and its switches as a new context has them, so the next
// scene starts from the same state as in the show.
void resetLighting() {
    const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat overhead[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glLightfv(GL_LIGHT0, GL_AMBIENT, black);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
    glLightfv(GL_LIGHT0, GL_POSITION, overhead);
    glLightfv(GL_LIGHT1, GL_AMBIENT, black);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, black);
    glLightfv(GL_LIGHT1, GL_SPECULAR, black);
    glLightfv(GL_LIGHT1, GL_POSITION, overhead);
    glPopMatrix();
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    glDisable(GL_LIGHT1);
    glDisable(GL_NORMALIZE);
}

}  // namespace

ShowPlayer::~ShowPlayer() {
    if (scene) {
        scene->releaseGlObjects();
        delete scene;
    }
    if (music) BASS_StreamFree(music);
}

bool ShowPlayer::loadScene(std::string* failure) {
    setWindowProjection();
    resetLighting();
    auto* fresh = new Scene();
    if (!fresh->loadFailure.empty()) {
        *failure = fresh->loadFailure;
        delete fresh;  // refused before any GL object was made
        if (scene) scene->applyViewAndLighting();
        return false;
    }
    if (scene) {
        scene->releaseGlObjects();
        delete scene;
    }
    scene = fresh;
    return true;
}

bool ShowPlayer::loadMusic() {
    if (!audioOpen) {
        audioOpen = BASS_Init(-1, 44100, BASS_DEVICE_STEREO, glWindow.windowHandle, nullptr) && BASS_Start();
        if (!audioOpen) return false;
    }
    const HSTREAM fresh = BASS_StreamCreateFile(FALSE, "vortiq.ogg", 0, 0, 0);
    if (!fresh) return false;
    if (music) BASS_StreamFree(music);
    music = fresh;
    return true;
}

void ShowPlayer::draw(double seconds) {
    glClear(colourAndDepth);
    if (!scene) return;
    scene->seekSceneClock(framesBefore(seconds), previewFramesPerSecond);
    FadeOverlay fadeIn{0.0f, 0.0f, 1, FadeFromBlack, fadeLength, 0.0f};
    FadeOverlay fadeOut{fadeOutFirstFrame(), 0.0f, 1, FadeToBlack, fadeLength, 0.0f};
    const double t = demoTimeOf(seconds);
    if (!(t > fadeOutStart)) BASS_SetVolume(1.0f);
    drawShowFrame(*scene, fadeIn, fadeOut, t);
}

void ShowPlayer::resized() {
    if (scene) scene->setProjectionFromCamera();
}

void ShowPlayer::placeMusic(double seconds, bool playing) {
    if (!music) return;
    if (!playing) {
        BASS_ChannelPause(music);
        return;
    }
    BASS_ChannelSetPosition(music, BASS_ChannelSeconds2Bytes(music, seconds), BASS_POS_BYTE);
    BASS_ChannelPlay(music, FALSE);
}
