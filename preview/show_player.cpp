// The show's own frame, drawn at any time: the scene clock and both fades are set as the show
// leaves them when its frames come 60 a second, as vortiq-capture draws them, and then the frame
// loop's body draws the frame.

#include "preview/show_player.h"

#include "app/show_frame.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "preview/preview_clock.h"
#include "scene/scene.h"
#include "window/gl_window.h"

#include "platform/gl.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr GLbitfield colourAndDepth = 0x4100;
const char* const musicFile = "vortiq.ogg";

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

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
    return text;
}

// A blocking problem keeps the last good scene: any but a missing file, as a texture caught
// half-written is refused too. A missing texture costs its picture, as in the show.
bool blocks(const TextureRead& read) { return !read.problem.empty() && !read.missing; }

// The staged scene is refused for its textures: the last good one stays.
bool refusedForTextures(const LoadedShow& loaded) {
    return std::any_of(loaded.textures.begin(), loaded.textures.end(), [](const auto& entry) { return blocks(entry.second); });
}

}  // namespace

ShowPlayer::~ShowPlayer() {
    if (scene) {
        scene->releaseGlObjects();
        delete scene;
    }
    if (music) BASS_StreamFree(music);
}

LoadRequest ShowPlayer::requestFor(const std::vector<std::string>& saved, bool afresh) const {
    LoadRequest request;
    bool sceneSaved = afresh || !scene;
    for (const std::string& name : saved) {
        if (name == musicFile) continue;
        const auto texture = scene ? scene->textureByPath.find(name) : decltype(scene->textureByPath)::const_iterator{};
        if (scene && texture != scene->textureByPath.end() && texture->second) {
            request.textures.push_back(name);
        } else {
            sceneSaved = true;
        }
    }
    if (!sceneSaved) return request;
    request.scene = true;
    request.textures.clear();
    if (afresh) return request;
    // Missing files are read again, so that their problem is told again.
    for (const auto& [path, stamp] : decodedStamps) {
        if (stamp.size >= 0) request.decoded[path] = stamp;
    }
    return request;
}

void ShowPlayer::stage(std::unique_ptr<LoadedShow> loaded) {
    staged = std::move(loaded);
    uploads.clear();
    const bool refused = !staged->sceneProblem.empty() || (staged->scene && scene && refusedForTextures(*staged));
    if (refused) return;
    for (const auto& [path, read] : staged->textures) {
        if (!blocks(read)) uploads.push_back(path);
    }
}

// Uploads one staged texture under a name of its own; the texture bound for drawing stays bound.
bool ShowPlayer::uploadNext() {
    if (uploads.empty()) return false;
    const std::string path = uploads.back();
    uploads.pop_back();
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLuint name = 0;
    glGenTextures(1, &name);
    uploadTexture(staged->textures[path].texture, name);
    uploaded[path] = name;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return true;
}

// The staged scene's textures: those read afresh under their new names, the others shared with
// the scene on screen until the swap hands them over.
void ShowPlayer::lendTextures() {
    for (auto& [path, image] : staged->scene->textureByPath) {
        if (const auto name = uploaded.find(path); name != uploaded.end()) {
            image = new TextureImage{0, name->second};
        } else if (scene && scene->textureByPath.count(path)) {
            image = scene->textureByPath[path];
        }
    }
}

// Draws the next staged mesh, lit and textured as it will be, into one pixel of the back buffer,
// which the next frame clears: the GL prepares what a new mix of state needs on its first use, and
// the swap's frame does not wait for it.
bool ShowPlayer::warmNext() {
    Scene& fresh = *staged->scene;
    if (meshesWarmed >= (fresh.importedScene->mMeshes ? fresh.importedScene->mNumMeshes : 0)) return false;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    fresh.applyViewAndLighting();
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    fresh.drawMesh(meshesWarmed++);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    return true;
}

std::string ShowPlayer::stepStaged(double budget) {
    if (!staged) return "";
    const auto began = std::chrono::steady_clock::now();
    const bool taken = staged->sceneProblem.empty() && staged->scene && !(scene && refusedForTextures(*staged));
    for (;;) {
        bool more = uploadNext();
        if (!more && taken) {
            more = !staged->scene->recordNextMesh();
            if (!more && meshesWarmed == 0) lendTextures();
            more = more || warmNext();
        }
        if (!more) break;
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() >= budget) return "";
    }
    const std::string told = staged->scene ? takeScene() : takeTextures();
    staged.reset();
    uploaded.clear();
    meshesWarmed = 0;
    return told;
}

std::string ShowPlayer::takeScene() {
    if (!staged->sceneProblem.empty()) {
        sceneFailure = staged->sceneProblem;
        return "kept the last good scene: " + sceneFailure;
    }
    std::unique_ptr<Scene>& fresh = staged->scene;
    sceneFailure.clear();
    textureFailures.clear();
    triedTextures.clear();
    for (const auto& [path, image] : fresh->textureByPath) {
        if (path.empty()) continue;
        triedTextures.push_back(path);
        const auto read = staged->textures.find(path);
        if (read != staged->textures.end() && !read->second.problem.empty()) {
            textureFailures.push_back(path + ": " + read->second.problem);
        }
    }
    if (scene && refusedForTextures(*staged)) return "kept the last good scene: " + joined(textureFailures, "; ");

    // The textures lent by the scene on screen are the new scene's now.
    std::size_t read = 0;
    std::map<std::string, FileStamp> stamps;
    for (const auto& [path, image] : fresh->textureByPath) {
        if (uploaded.count(path)) {
            stamps[path] = staged->textures[path].stamp;
            read += path.empty() ? 0 : 1;
        } else if (scene && scene->textureByPath.count(path)) {
            scene->textureByPath[path] = nullptr;
            stamps[path] = decodedStamps[path];
        }
    }
    decodedStamps = stamps;
    setWindowProjection();
    resetLighting();
    fresh->applyViewAndLighting();
    if (scene) {
        scene->releaseGlObjects();
        delete scene;
    }
    scene = fresh.release();
    bindLastTexture(*scene);
    return "scene.fbx loaded (" + std::to_string(meshCount()) + " meshes, " + std::to_string(textureCount()) +
           " textures, " + std::to_string(read) + " read from their files)";
}

std::string ShowPlayer::takeTextures() {
    std::vector<std::string> loaded, problems;
    for (const auto& [path, read] : staged->textures) {
        const std::string prefix = path + ": ";
        textureFailures.erase(std::remove_if(textureFailures.begin(), textureFailures.end(),
                                             [&](const std::string& told) { return told.rfind(prefix, 0) == 0; }),
                              textureFailures.end());
        if (!read.problem.empty()) {
            textureFailures.push_back(prefix + read.problem);
            problems.push_back(prefix + read.problem);
        }
        const auto name = uploaded.find(path);
        if (name == uploaded.end()) continue;
        TextureImage* image = scene->textureByPath[path];
        glDeleteTextures(1, &image->textureName);
        image->textureName = name->second;
        decodedStamps[path] = read.stamp;
        loaded.push_back(path);
    }
    bindLastTexture(*scene);
    const bool refused = std::any_of(staged->textures.begin(), staged->textures.end(), [](const auto& e) { return blocks(e.second); });
    if (refused) return "kept the last good scene: " + joined(problems, "; ");
    return joined(loaded, ", ") + " loaded";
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

std::vector<unsigned> ShowPlayer::textureNames() const {
    std::vector<unsigned> names;
    if (!scene) return names;
    for (const auto& [path, image] : scene->textureByPath) {
        if (!path.empty() && image) names.push_back(image->textureName);
    }
    return names;
}
