// Loading the scene: the import, then the textures, the projection and the lighting it implies.
#include "scene/scene.h"

#include "platform/file_system.h"
#include "platform/paths.h"
#include "scene/scene_file_check.h"
#include "window/gl_window.h"

#include "platform/gl.h"
#include <assimp/postprocess.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>

namespace {

// The real-time quality preset, plus validation: without it the preset's later steps read out
// of bounds on malformed files.
constexpr unsigned qualityPreset = 0x79ACB;
static_assert(qualityPreset == aiProcessPreset_TargetRealtime_Quality);
constexpr unsigned importFlags = qualityPreset | aiProcess_ValidateDataStructure;

constexpr long long largestSceneFile = 256LL * 1024 * 1024;
// The importer recurses once per nesting level of the file (under 0.6 KiB of stack a level) and once
// per model and per node down the node tree (up to 1.2 KiB). The file check bounds the nesting at
// 200,000 levels and the models at 20,000, so 1 GiB leaves ample room; only touched pages take memory.
// A 32-bit process often finds no free gigabyte in its address space once the heap has grown, and
// its frames are smaller: 256 MiB there.
constexpr std::size_t importStackSize = sizeof(void*) == 8 ? std::size_t{1} << 30 : std::size_t{256} << 20;
constexpr float degreesPerRadian = 57.29578f;
constexpr float nearDistance = 0.01f;
constexpr double farDistance = 1000.0;
constexpr float lightRaise = 400.0f;

// `expected`: the file's size when it was opened; it may still change.
std::string readWhole(int descriptor, std::size_t expected) {
    std::string bytes;
    bytes.reserve(expected);
    char buffer[65536];
    ssize_t got = 0;
    while ((got = read(descriptor, buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

// Why the file may not even be handed to the importer; empty when it may. A missing file is left
// to the importer, which names it. The file is opened by the path service, as the importer opens
// it, so that any folder name the system allows reaches it.
std::string refusal(const char* path) {
    const std::string found = findPlatformFile(path);
    const int descriptor = found.empty() ? -1 : openRegularFile(found);
    if (descriptor < 0) {
        return {};
    }
    struct stat info {};
    std::string reason;
    if (fstat(descriptor, &info) == 0 && info.st_size > largestSceneFile) {
        reason = "the scene file is larger than 256 MiB";
    } else {
        reason = sceneFileRefusal(readWhole(descriptor, static_cast<std::size_t>(info.st_size)));
    }
    closeFile(descriptor);
    return reason;
}

struct ImportRun {
    Assimp::Importer* importer;
    const char* path;
    const aiScene* scene;
};

void* runImport(void* argument) {
    auto* run = static_cast<ImportRun*>(argument);
    run->scene = run->importer->ReadFile(run->path, importFlags);
    return nullptr;
}

// Imports on a thread with a large stack, waited for at once: the program stays one thread in effect.
bool importOnLargeStack(Scene& scene) {
    ImportRun run{&scene.importer, scene.scenePath, nullptr};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, importStackSize);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, runImport, &run) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) {
        return false;
    }
    pthread_join(thread, nullptr);
    scene.importedScene = run.scene;
    return true;
}

// Light 1 from the scene's light 0, fixed in eye coordinates; GL's own light 0 when there is none.
void setLighting(const aiScene& scene) {
    if (!scene.mLights || scene.mNumLights == 0 || !scene.mLights[0]) {
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        return;
    }
    const aiLight& light = *scene.mLights[0];
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
    glDisable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    const GLfloat ambient[4] = {light.mColorAmbient.r, light.mColorAmbient.g,
                                light.mColorAmbient.b, 1.0f};
    glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
    const GLfloat diffuse[4] = {light.mColorDiffuse.r, light.mColorDiffuse.g,
                                light.mColorDiffuse.b, 1.0f};
    glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
    // Scaled to black: the show's light gives no highlights.
    const GLfloat specular[4] = {light.mColorSpecular.r * 0.0f, light.mColorSpecular.g * 0.0f,
                                 light.mColorSpecular.b * 0.0f, 1.0f};
    glLightfv(GL_LIGHT1, GL_SPECULAR, specular);
    const GLfloat position[4] = {light.mPosition.x, light.mPosition.y,
                                 light.mPosition.z + lightRaise, 1.0f};
    glLightfv(GL_LIGHT1, GL_POSITION, position);
}

// Everything after the import; a scene without a root node cannot be drawn and is refused.
void finishLoading(Scene& scene) {
    if (!scene.importedScene->mRootNode) {
        scene.loadFailure = "the scene has no root node";
        return;
    }
    scene.loadTextures();
    scene.applyViewAndLighting();
    scene.recordMeshes();
}

}  // namespace

// Replaces the window's projection by camera 0's; a camera whose values are not finite leaves it.
void Scene::setProjectionFromCamera() {
    const aiScene& scene = *importedScene;
    if (!scene.mCameras || scene.mNumCameras == 0 || !scene.mCameras[0]) {
        return;
    }
    const float fieldOfView = scene.mCameras[0]->mHorizontalFOV * degreesPerRadian;
    const float aspect = static_cast<float>(glWindow.width) / static_cast<float>(glWindow.height);
    if (!std::isfinite(fieldOfView) || !std::isfinite(aspect)) {
        return;
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fieldOfView, aspect, nearDistance, farDistance);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void Scene::applyViewAndLighting() {
    setProjectionFromCamera();
    setLighting(*importedScene);
}

Scene::Scene() {
    importFile();
    if (loadFailure.empty()) finishLoading(*this);
}

Scene::Scene(ImportOnly) {
    importFile();
    if (loadFailure.empty() && !importedScene->mRootNode) loadFailure = "the scene has no root node";
    if (loadFailure.empty()) gatherTexturePaths();
}

void Scene::importFile() {
    usePlatformFileReading(importer);
    loadFailure = refusal(scenePath);
    if (!loadFailure.empty()) {
        return;
    }
    if (!importOnLargeStack(*this)) {
        loadFailure = "no thread could be started for the import";
        return;
    }
    if (!importedScene) {
        const std::string reason = importer.GetErrorString();
        loadFailure = reason.empty() ? "the scene could not be imported" : reason;
    }
}

Scene::Scene(const aiScene* adoptedForTests) : importedScene(adoptedForTests) {
    usePlatformFileReading(importer);
    finishLoading(*this);
}
