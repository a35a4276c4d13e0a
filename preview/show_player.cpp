// The show's own frame, drawn at any time: the scene clock and both fades are set as the show
// leaves them when its frames come 60 a second, as vortiq-capture draws them, and then the frame
// loop's body draws the frame.

#include "preview/show_player.h"

#include "app/show_frame.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "preview/preview_clock.h"
#include "scene/scene.h"
#include "scene/texture_file_check.h"
#include "window/gl_window.h"

#include "platform/gl.h"
#include <IL/il.h>

#include <algorithm>

namespace {

constexpr GLbitfield colourAndDepth = 0x4100;
const char* const musicFile = "vortiq.ogg";
constexpr GLint largestTextureSide = 8192;

// The demo time of the show's first frame after fadeOutStart, when the fade-out starts its clock.
float fadeOutFirstFrame() {
    long long n = static_cast<long long>(fadeOutStart * previewFramesPerSecond);
    while (static_cast<double>(n) / previewFramesPerSecond <= fadeOutStart) ++n;
    return static_cast<float>(static_cast<double>(n) / previewFramesPerSecond);
}

// Lighting and its switches as a new context has them, so that each scene's loading starts from
// the state it starts from in the show.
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

// The texture loading leaves bound, which meshes without a texture of their own are drawn with.
void bindLastTexture(const Scene& scene) {
    for (auto entry = scene.textureByPath.rbegin(); entry != scene.textureByPath.rend(); ++entry) {
        if (entry->second) {
            glBindTexture(GL_TEXTURE_2D, entry->second->textureName);
            return;
        }
    }
}

const char* refusalText(TextureRefusal refusal) {
    switch (refusal) {
    case TextureRefusal::none: return "";
    case TextureRefusal::notAFile: return "missing";
    case TextureRefusal::notAnImage: return "not a PNG, JPEG, TGA, BMP or DDS image";
    case TextureRefusal::tooLarge: return "too large";
    case TextureRefusal::pastTheEnd: return "cut short: its data runs past the end of the file";
    case TextureRefusal::oversizedTable: return "a colour table larger than its depth allows";
    case TextureRefusal::unvettedLayout: return "an image layout the program does not read";
    case TextureRefusal::decoderRefuses: return "damaged";
    }
    return "";
}

// Why the texture cannot be used; empty when it can. Beyond the checks the show makes, the image
// is decoded once: a file caught half-written passes the checks, and the show would draw it as
// missing.
std::string textureProblem(const std::string& path) {
    const TextureJudgement judgement = judgeTextureFile(path.c_str(), largestTextureSide);
    if (judgement.refusal != TextureRefusal::none) return refusalText(judgement.refusal);
    const ILuint image = ilGenImage();
    ilBindImage(image);
    const bool decoded = ilLoad(judgement.type, path.c_str()) == IL_TRUE;
    ilDeleteImages(1, &image);
    return decoded ? "" : "damaged or cut short";
}

}  // namespace

ShowPlayer::~ShowPlayer() {
    if (scene) {
        scene->releaseGlObjects();
        delete scene;
    }
    if (music) BASS_StreamFree(music);
}

// Textures that are missing cost their picture, as in the show; any other refusal keeps the last
// good scene, since a texture caught half-written is refused too.
bool ShowPlayer::loadScene() {
    setWindowProjection();
    resetLighting();
    auto* fresh = new Scene();
    if (!fresh->loadFailure.empty()) {
        sceneFailure = std::string("scene.fbx: ") + fresh->loadFailure;
        keepScene(fresh);
        return false;
    }
    sceneFailure.clear();
    textureFailures.clear();
    triedTextures.clear();
    bool blocking = false;
    for (const auto& [path, image] : fresh->textureByPath) {
        if (path.empty()) continue;
        triedTextures.push_back(path);
        const std::string problem = textureProblem(path);
        if (problem.empty()) continue;
        textureFailures.push_back(path + ": " + problem);
        blocking = blocking || problem != refusalText(TextureRefusal::notAFile);
    }
    if (blocking && scene) {
        keepScene(fresh);
        return false;
    }
    replaceScene(fresh);
    return true;
}

void ShowPlayer::replaceScene(Scene* fresh) {
    if (scene) {
        scene->releaseGlObjects();
        delete scene;
    }
    scene = fresh;
    bindLastTexture(*scene);
}

void ShowPlayer::keepScene(Scene* refused) {
    refused->releaseGlObjects();
    delete refused;
    setWindowProjection();
    resetLighting();
    if (!scene) return;
    scene->applyViewAndLighting();
    bindLastTexture(*scene);
}

bool ShowPlayer::loadMusic() {
    if (!audioOpen) audioOpen = BASS_Init(-1, 44100, BASS_DEVICE_STEREO, glWindow.windowHandle, nullptr) && BASS_Start();
    if (!audioOpen) {
        musicFailure = "vortiq.ogg: no sound output";
        return false;
    }
    if (findPlatformFile(musicFile).empty()) {
        musicFailure = "vortiq.ogg: missing";
        return false;
    }
    const HSTREAM fresh = BASS_StreamCreateFile(FALSE, musicFile, 0, 0, 0);
    if (!fresh) {
        musicFailure = "vortiq.ogg: cannot be played (not a sound file of one or two channels read to its end)";
        return false;
    }
    if (music) BASS_StreamFree(music);
    music = fresh;
    musicFailure.clear();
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

std::vector<std::string> ShowPlayer::fileNames() const {
    std::vector<std::string> names = {".\\scene.fbx"};
    if (scene) {
        for (const auto& [path, image] : scene->textureByPath) {
            if (!path.empty()) names.push_back(path);
        }
    }
    for (const std::string& path : triedTextures) {
        if (std::find(names.begin(), names.end(), path) == names.end()) names.push_back(path);
    }
    names.push_back(musicFile);
    return names;
}

unsigned ShowPlayer::meshCount() const { return scene && scene->importedScene ? scene->importedScene->mNumMeshes : 0; }

std::size_t ShowPlayer::textureCount() const {
    if (!scene) return 0;
    return static_cast<std::size_t>(std::count_if(scene->textureByPath.begin(), scene->textureByPath.end(),
                                                  [](const auto& entry) { return !entry.first.empty(); }));
}
