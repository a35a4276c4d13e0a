// One scene frame: the scene clock, the camera's scripted path, and the whole node tree.
#include "scene/scene.h"

#include "platform/gl.h"

#include <array>
#include <cmath>

namespace {

// Every attribute group as GL 1.1 counts them; the newer header's mask has bits it never had.
constexpr GLbitfield allAttributeGroups = 0x000FFFFF;

constexpr float travelRate = 10.0f;
constexpr float swayRate = 0.5f;
constexpr float swayAmplitude = 50.0f;
constexpr float eyeLowering = 80.0f;
constexpr float centreRaising = 80.0f;
constexpr float eyeBackOff = 100.0f;

struct CameraPose {
    aiVector3D position;
    aiVector3D lookAt;
    aiVector3D up;
};

// What the importer gives every camera of the show's files; stands in when there is no camera.
const CameraPose defaultPose{{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};

CameraPose storedPose(const aiScene& scene) {
    if (!scene.mCameras || scene.mNumCameras == 0 || !scene.mCameras[0]) {
        return defaultPose;
    }
    const aiCamera& camera = *scene.mCameras[0];
    return {camera.mPosition, camera.mLookAt, camera.mUp};
}

using LookAt = std::array<float, 9>;

// Eye, centre and up: the stored pose swayed sideways with the demo time and lowered by the drop.
LookAt lookAtFor(const CameraPose& pose, float t, float drop) {
    const float sway = static_cast<float>(std::sin(static_cast<double>(swayRate * t)));
    const aiVector3D& p = pose.position;
    const aiVector3D& l = pose.lookAt;
    const aiVector3D& u = pose.up;
    return {p.x + swayAmplitude * sway, (p.y - eyeLowering) - drop, p.z - eyeBackOff,
            l.x, (l.y + centreRaising) - drop, l.z,
            u.x, u.y, u.z};
}

bool allFinite(const LookAt& values) {
    for (float value : values) {
        if (!std::isfinite(value)) {
            return false;
        }
    }
    return true;
}

// A camera whose values are not finite is replaced by the default one.
void placeCamera(const aiScene& scene, float t, float drop) {
    LookAt v = lookAtFor(storedPose(scene), t, drop);
    if (!allFinite(v)) {
        v = lookAtFor(defaultPose, t, drop);
    }
    gluLookAt(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}

}  // namespace

// The scene clock and the camera's travel, one frame on; the whole step is added to the travel or
// withheld, judged on the updated scene time.
void Scene::stepSceneClock(float t) {
    if (sceneStarted == 0) {
        sceneStart = t;
        sceneStarted = 1;
    }
    const float dt = (t - sceneStart) - sceneElapsed;
    sceneElapsed = sceneElapsed + dt;
    if (sceneElapsed < cameraPauseBegins || sceneElapsed > cameraPauseEnds) {
        cameraTravel = dt + cameraTravel;
    }
}

void Scene::seekSceneClock(long long frame, int framesPerSecond) {
    sceneStart = 0.0f;
    sceneElapsed = 0.0f;
    sceneStarted = 0;
    cameraTravel = 0.0f;
    for (long long n = 0; n < frame; ++n) {
        stepSceneClock(static_cast<float>(static_cast<double>(n) / framesPerSecond));
    }
}

void Scene::drawSceneFrame(float t) {
    if (!importedScene || !importedScene->mRootNode) {
        return;
    }
    stepSceneClock(t);

    glPushAttrib(allAttributeGroups);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT1);

    placeCamera(*importedScene, t, cameraTravel * travelRate);
    drawNode(1.0f, importedScene->mRootNode);

    glPopMatrix();
    glPopAttrib();
}
