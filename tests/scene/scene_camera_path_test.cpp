// The scene frame: the scene clock, the camera's travel and its pause, the camera placed by the
// path's formulas (seen through GL feedback), and the GL state restored after the frame.
#include "scene/scene.h"
#include "tests/support/gl_feedback.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/scene_builder.h"
#include "tests/support/working_directory.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// The extent handed to captureFeedback for every captured frame in these tests.
constexpr float extent = 1024.0f;
// The origin and the three unit axes: their eye-space images give the model-view's translation and
// its three columns, so matching all four pins down the whole camera.
const std::vector<aiVector3D> probes{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

struct Pose {
    aiVector3D position;
    aiVector3D lookAt;
    aiVector3D up;
};

// Every coordinate differs, and the up vector already has length 1 (0.36 + 0.64), so the frame's
// camera can be compared with no normalising.
const Pose storedPose{{10.0f, 20.0f, 30.0f}, {5.0f, -3.0f, 2.0f}, {0.6f, 0.8f, 0.0f}};
// The camera the frame is expected to use when the scene has none or its camera is not finite: at
// the origin, looking along +x, with +y up.
const Pose defaultPose{{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};

// The camera is allocated here and handed to the scene through probeScene.
aiCamera* cameraAt(const Pose& pose) {
    auto* camera = new aiCamera();
    camera->mPosition = pose.position;
    camera->mLookAt = pose.lookAt;
    camera->mUp = pose.up;
    return camera;
}

// A root whose one mesh is four points: the origin and the unit axes, which reveal the model-view.
std::unique_ptr<aiScene> probeScene(aiCamera* camera) {
    MeshParts parts;
    parts.positions = probes;
    // One index per face, so each probe is drawn as its own point primitive, in probe order.
    parts.faces = {{0}, {1}, {2}, {3}};
    auto scene = makeScene(makeNode(aiMatrix4x4(), {0}), {makeMesh(parts)}, {makeMaterial()});
    // A null camera leaves the scene with no cameras at all.
    if (camera) setCameras(*scene, {camera});
    return scene;
}

// Where the path's formulas put the camera at demo time t after `travel` seconds of travel.
std::array<double, 9> expectedLookAt(const Pose& pose, float t, float travel) {
    // The drop lowers the eye and the look-at point alike; with travel 1.5 it is 15, putting the
    // stored eye at y = 20 - 80 - 15 = -75 and the look-at at y = -3 + 80 - 15 = 62.
    const float drop = travel * 10.0f;
    // Only the eye sways: at t = 12.5, sin(6.25) is about -0.033, so the stored eye's x is about
    // 10 - 1.66 = 8.34.
    const float sway = static_cast<float>(std::sin(static_cast<double>(0.5f * t)));
    // Laid out as gluLookAt takes them: eye, then centre, then the unchanged up vector.
    return {pose.position.x + 50.0f * sway, (pose.position.y - 80.0f) - drop, pose.position.z - 100.0f,
            pose.lookAt.x, (pose.lookAt.y + 80.0f) - drop, pose.lookAt.z,
            pose.up.x, pose.up.y, pose.up.z};
}

std::vector<std::array<float, 3>> probesSeenBy(const std::array<double, 9>& v) {
    // Pushing and popping leaves the model-view the test set up untouched; load has already made
    // it the current matrix.
    glPushMatrix();
    glLoadIdentity();
    gluLookAt(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    double m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    glPopMatrix();
    std::vector<std::array<float, 3>> seen;
    for (const aiVector3D& p : probes) {
        std::array<float, 3> eye{};
        for (int r = 0; r < 3; ++r) {
            // The matrix is column-major, so row r is m[r], m[4+r], m[8+r], with the translation
            // in m[12+r].
            eye[r] = static_cast<float>(m[r] * p.x + m[4 + r] * p.y + m[8 + r] * p.z + m[12 + r]);
        }
        seen.push_back(eye);
    }
    return seen;
}

// Members are destroyed in reverse order, so loaded, which holds only a raw pointer into owned,
// goes before the aiScene it reads.
class CameraPathTest : public ::testing::Test {
protected:
    void load(std::unique_ptr<aiScene> scene) {
        owned = std::move(scene);
        // owned keeps the aiScene alive for the Scene built on it; the identity model-view gives
        // every frame the same starting matrix.
        loaded = std::make_unique<Scene>(owned.get());
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    // Draws one frame at t and checks the probes land where the expected camera puts them.
    void expectFrameSeenFrom(float t, const std::array<double, 9>& camera) {
        const auto primitives = captureFeedback(extent, [&] { loaded->drawSceneFrame(t); });
        // One primitive per probe, in the order the faces list them, so primitive i is compared
        // with probe i.
        ASSERT_EQ(primitives.size(), probes.size());
        const auto expected = probesSeenBy(camera);
        for (size_t i = 0; i < probes.size(); ++i) {
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(primitives[i].vertices[0].position[k], expected[i][k], 2e-2)
                    << "t " << t << " probe " << i << " coordinate " << k;
            }
        }
    }

    GlTestContext context;
    TemporaryWorkingDirectory directory;
    std::unique_ptr<aiScene> owned;
    std::unique_ptr<Scene> loaded;
};

// The first frame starts the scene clock at its own t, so scene time and travel are both zero and
// only the sway at 12.5 moves the eye.
TEST_F(CameraPathTest, FirstFrameStartsTheClockAndPlacesTheEye) {
    load(probeScene(cameraAt(storedPose)));
    expectFrameSeenFrom(12.5f, expectedLookAt(storedPose, 12.5f, 0.0f));
    EXPECT_EQ(loaded->sceneStarted, 1);
    EXPECT_EQ(loaded->sceneStart, 12.5f);
    EXPECT_EQ(loaded->sceneElapsed, 0.0f);
    EXPECT_EQ(loaded->cameraTravel, 0.0f);
}

struct FrameCase {
    float t;
    float travel;  // cameraTravel expected after the frame
};

TEST_F(CameraPathTest, CameraFollowsTheFormulasFrameByFrame) {
    load(probeScene(cameraAt(storedPose)));
    // Scene clock starts at t = 2; the pause covers t = 67 to 72.
    const FrameCase frames[] = {{2.0f, 0.0f}, {3.5f, 1.5f}, {40.0f, 38.0f}, {68.0f, 38.0f},
                                {69.0f, 38.0f}, {73.0f, 42.0f}};
    for (const FrameCase& frame : frames) {
        expectFrameSeenFrom(frame.t, expectedLookAt(storedPose, frame.t, frame.travel));
        EXPECT_FLOAT_EQ(loaded->cameraTravel, frame.travel) << "t " << frame.t;
    }
}

struct PauseCase {
    float previous;  // scene time of the frame before
    float updated;   // scene time of the frame judged
    bool adds;
};

TEST_F(CameraPathTest, PauseIsJudgedOnTheUpdatedSceneTime) {
    // Each step is judged by where it ends: 65.0 and 70.0 are inside the pause, while the step to
    // 70.01 adds all 4.01 seconds, though it began inside the pause.
    const PauseCase cases[] = {
        {60.0f, 64.99f, true}, {60.0f, 65.0f, false}, {66.0f, 70.0f, false},
        {66.0f, 70.01f, true}, {66.0f, 67.0f, false}, {71.0f, 72.0f, true},
    };
    for (const PauseCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.previous << " -> " << c.updated);
        load(probeScene(cameraAt(storedPose)));
        // A first frame at 0 starts the clock at 0, so scene time afterwards equals the t passed
        // in.
        loaded->drawSceneFrame(0.0f);
        loaded->drawSceneFrame(c.previous);
        const float before = loaded->cameraTravel;
        loaded->drawSceneFrame(c.updated);
        const float step = c.updated - c.previous;
        EXPECT_FLOAT_EQ(loaded->sceneElapsed, c.updated);
        EXPECT_FLOAT_EQ(loaded->cameraTravel, c.adds ? before + step : before);
    }
}

TEST_F(CameraPathTest, EyeSwaysWhileTheTravelPauses) {
    load(probeScene(cameraAt(storedPose)));
    loaded->drawSceneFrame(0.0f);
    loaded->drawSceneFrame(66.0f);
    // The step from 0 to 66 ends inside the pause, so it adds nothing; after that only the sway
    // moves the eye.
    const float travel = loaded->cameraTravel;
    for (float t : {67.0f, 68.5f, 69.5f}) {
        expectFrameSeenFrom(t, expectedLookAt(storedPose, t, travel));
    }
    EXPECT_EQ(loaded->cameraTravel, travel);
}

TEST_F(CameraPathTest, EightySecondsOfSteadyFramesTravelAboutSeventyFive) {
    load(probeScene(cameraAt(storedPose)));
    const float step = 1.0f / 60.0f;
    int pausedFrames = 0;
    // 4801 frames reach t = 80; about 5 s × 60 of them end in the pause, and their steps are the
    // only ones not added, leaving about 75.
    for (int frame = 0; frame <= 4800; ++frame) {
        loaded->drawSceneFrame(static_cast<float>(frame) * step);
        if (loaded->sceneElapsed >= 65.0f && loaded->sceneElapsed <= 70.0f) ++pausedFrames;
    }
    EXPECT_NEAR(loaded->sceneElapsed, 80.0f, 1e-3f);
    EXPECT_NEAR(pausedFrames, 300, 1);
    EXPECT_NEAR(loaded->cameraTravel, 80.0f - pausedFrames * step, 0.01f);
    EXPECT_NEAR(loaded->cameraTravel, 75.0f, 0.05f);
}

struct StandInCase {
    const char* name;
    aiCamera* camera;
};

// Each case has a different non-finite part, or no camera, and must give the same default pose;
// the second frame adds the 2 seconds between t = 3 and t = 5.
TEST_F(CameraPathTest, MissingOrNonFiniteCamerasUseTheDefaultCamera) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const StandInCase cases[] = {
        {"no camera", nullptr},
        {"position not finite", cameraAt({{nan, 0, 0}, storedPose.lookAt, storedPose.up})},
        {"look-at not finite", cameraAt({storedPose.position, {0, inf, 0}, storedPose.up})},
        {"up not finite", cameraAt({storedPose.position, storedPose.lookAt, {0, 1, -inf}})},
    };
    for (const StandInCase& c : cases) {
        SCOPED_TRACE(c.name);
        load(probeScene(c.camera));
        expectFrameSeenFrom(3.0f, expectedLookAt(defaultPose, 3.0f, 0.0f));
        expectFrameSeenFrom(5.0f, expectedLookAt(defaultPose, 5.0f, 2.0f));
    }
}

TEST_F(CameraPathTest, FrameRestoresMatricesAndAttributes) {
    aiMaterial* wireframe = makeMaterial();
    const int on = 1;
    wireframe->AddProperty(&on, 1, "$mat.wireframe", 0, 0);
    wireframe->AddProperty(&on, 1, "$mat.twosided", 0, 0);
    MeshParts parts;
    parts.positions = {{0, 0, 0}};
    parts.normals = {{0, 0, 1}};
    parts.colours = {{1, 0, 0, 1}};
    parts.faces = {{0}};
    // A child node with its own translation makes the frame push and pop transforms, and the
    // wireframe, two-sided material, normals and colours switch on state that must all be turned
    // off again.
    load(makeScene(makeNode(aiMatrix4x4(), {0}, {makeNode(translation(1, 1, 1), {0})}),
                   {makeMesh(parts)}, {wireframe}));
    // A scale of 2 with a translation of (4, 5, 6), which the frame must leave exactly as it found
    // it.
    const GLfloat marker[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 4, 5, 6, 1};
    glLoadMatrixf(marker);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    GLint depthBefore = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);

    loaded->drawSceneFrame(1.0f);

    GLfloat after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], marker[i]) << "element " << i;
    GLint depthAfter = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    EXPECT_EQ(depthAfter, depthBefore);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
    GLint modes[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    // modes[0] is the front-face mode.
    EXPECT_EQ(modes[0], GL_FILL);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(CameraPathTest, SceneWithoutRootIsNeverDrawn) {
    auto scene = probeScene(cameraAt(storedPose));
    aiNode* root = scene->mRootNode;
    // The test deletes the detached root itself; the scene no longer points to it.
    scene->mRootNode = nullptr;
    load(std::move(scene));
    delete root;
    EXPECT_FALSE(loaded->loadFailure.empty());
    const auto primitives = captureFeedback(extent, [&] { loaded->drawSceneFrame(4.0f); });
    EXPECT_TRUE(primitives.empty());
    // A scene that failed to load draws nothing and never starts its clock, so its travel stays
    // zero.
    EXPECT_EQ(loaded->sceneStarted, 0);
    EXPECT_EQ(loaded->cameraTravel, 0.0f);
}

}  // namespace
