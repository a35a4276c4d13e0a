// Loading the scene: the import (FBX files written by the scene writer, and files that cannot be
// imported), the projection from camera 0 and the lighting from light 0, read back from GL.
#include "scene/scene.h"
#include "tests/support/gl_feedback.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/scene_builder.h"
#include "tests/support/test_images.h"
#include "tests/support/working_directory.h"
#include "tools/scene_writer/scene_writer.h"
#include "window/gl_window.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using Matrix = std::array<double, 16>;
using Colour = std::array<float, 4>;

// A projection that no load produces, to see whether loading replaced it.
const Matrix windowProjection{0.5, 0, 0, 0, 0, 0.25, 0, 0, 0, 0, -0.125, 0, 0.1, 0.2, 0.3, 1};

// glGetDoublev fills the 16 values in column-major order, the same layout perspective builds.
Matrix currentMatrix(GLenum which) {
    Matrix m{};
    glGetDoublev(which, m.data());
    return m;
}

// The projection gluPerspective(fov degrees, aspect, near, far) makes, by its formula.
Matrix perspective(double fieldOfView, double aspect, double zNear, double zFar) {
    // f is the cotangent of half the field of view: degrees * pi / 360 is half the angle in
    // radians. For 45 degrees, aspect 16/9, near 0.01 and far 1000, this gives f ≈ 2.414, m[0] ≈
    // 1.358, m[10] ≈ -1.00002 and m[14] ≈ -0.02.
    const double f = 1.0 / std::tan(fieldOfView * M_PI / 360.0);
    Matrix m{};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (zFar + zNear) / (zNear - zFar);
    m[11] = -1.0;
    m[14] = 2.0 * zFar * zNear / (zNear - zFar);
    return m;
}

void expectMatrix(const Matrix& actual, const Matrix& expected, const std::string& what) {
    for (int i = 0; i < 16; ++i) {
        // The tolerance is relative for large entries and absolute below 1. An expected -0.02
        // allows an error of 1e-6, and an expected 1000 allows 1e-3.
        EXPECT_NEAR(actual[i], expected[i], 1e-6 * std::max(1.0, std::fabs(expected[i])))
            << what << " element " << i;
    }
}

bool isIdentity(const Matrix& m) {
    for (int i = 0; i < 16; ++i) {
        // The diagonal entries 0, 5, 10 and 15 are exactly the indices with i % 5 == 0. The
        // comparison is exact.
        if (m[i] != (i % 5 == 0 ? 1.0 : 0.0)) return false;
    }
    return true;
}

Colour lightColour(GLenum light, GLenum parameter) {
    Colour colour{};
    glGetLightfv(light, parameter, colour.data());
    return colour;
}

GLint integerState(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

aiCamera* cameraWithFieldOfView(float radians) {
    // Only the horizontal field of view is set. Every other camera field keeps its default.
    auto* camera = new aiCamera();
    camera->mHorizontalFOV = radians;
    return camera;
}

aiLight* light(aiColor3D ambient, aiColor3D diffuse, aiVector3D position) {
    auto* made = new aiLight();
    made->mType = aiLightSource_POINT;
    made->mColorAmbient = ambient;
    made->mColorDiffuse = diffuse;
    // The first test expects light 1's specular to stay black, so this non-black value shows that
    // the light's specular colour is not taken over.
    made->mColorSpecular = aiColor3D(0.9f, 0.8f, 0.7f);
    made->mPosition = position;
    return made;
}

void expectNoLightState() {
    // The state that a load without a usable light leaves: lighting on with light 0, light 1 off
    // at its default black diffuse, no normalising, and one-sided lighting.
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
    EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
    EXPECT_EQ(integerState(GL_LIGHT_MODEL_TWO_SIDE), 0);
    EXPECT_EQ(lightColour(GL_LIGHT1, GL_DIFFUSE), (Colour{0, 0, 0, 1})) << "light 1 untouched";
}

void expectUntouchedGl() {
    // The state a refused or failed load must leave: the window's projection, an identity
    // model-view, lighting off, and no texture bound.
    expectMatrix(currentMatrix(GL_PROJECTION_MATRIX), windowProjection, "projection");
    EXPECT_TRUE(isIdentity(currentMatrix(GL_MODELVIEW_MATRIX)));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
    EXPECT_EQ(integerState(GL_TEXTURE_BINDING_2D), 0);
}

class LoadingTest : public ::testing::Test {
protected:
    // What the window leaves before the scene is made: its projection, an identity model-view.
    void SetUp() override {
        glWindow.width = 1920;
        glWindow.height = 1080;
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixd(windowProjection.data());
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    Scene& adopt(std::unique_ptr<aiScene> scene) {
        owned = std::move(scene);
        adopted = std::make_unique<Scene>(owned.get());
        return *adopted;
    }

    // No size is given for this context, unlike the drawing tests.
    GlTestContext context;
    TemporaryWorkingDirectory directory;
    std::unique_ptr<aiScene> owned;
    std::unique_ptr<Scene> adopted;
};

TEST_F(LoadingTest, UsesCameraZeroAndLightZeroOfSeveral) {
    auto scene = makeScene(makeNode(aiMatrix4x4()));
    // Only camera 0 and light 0 are used. The second camera's 1.3 radians and the white second
    // light must leave no trace.
    setCameras(*scene, {cameraWithFieldOfView(0.785398f), cameraWithFieldOfView(1.3f)});
    setLights(*scene, {light({0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, {1, 2, 3}),
                       light({1, 1, 1}, {1, 1, 1}, {9, 9, 9})});
    const Scene& loaded = adopt(std::move(scene));

    EXPECT_TRUE(loaded.loadFailure.empty());
    expectMatrix(currentMatrix(GL_PROJECTION_MATRIX),
                 perspective(0.785398f * 57.29578f, 1920.0f / 1080.0f, 0.01f, 1000.0), "projection");
    // Checks that the degree conversion turns 0.785398 radians into 45 degrees, so the expected
    // matrix above is the usual 45 degree one.
    EXPECT_NEAR(0.785398f * 57.29578f, 45.0, 1e-4);
    EXPECT_EQ(integerState(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_TRUE(isIdentity(currentMatrix(GL_MODELVIEW_MATRIX)));

    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
    // The scene light goes to GL_LIGHT1 and light 0 is turned off. This is the reverse of the
    // no-light state.
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    EXPECT_EQ(integerState(GL_LIGHT_MODEL_TWO_SIDE), 1);
    EXPECT_EQ(lightColour(GL_LIGHT1, GL_AMBIENT), (Colour{0.1f, 0.2f, 0.3f, 1.0f}));
    EXPECT_EQ(lightColour(GL_LIGHT1, GL_DIFFUSE), (Colour{0.4f, 0.5f, 0.6f, 1.0f}));
    EXPECT_EQ(lightColour(GL_LIGHT1, GL_SPECULAR), (Colour{0.0f, 0.0f, 0.0f, 1.0f}));
    // The stored position (1, 2, 3) is expected with 400 added to z, at w = 1.
    EXPECT_EQ(lightColour(GL_LIGHT1, GL_POSITION), (Colour{1.0f, 2.0f, 403.0f, 1.0f}));
    // A fresh load starts the animation clock at zero.
    EXPECT_EQ(loaded.sceneStarted, 0);
    EXPECT_EQ(loaded.sceneStart, 0.0f);
    EXPECT_EQ(loaded.sceneElapsed, 0.0f);
    EXPECT_EQ(loaded.cameraTravel, 0.0f);
}

struct ProjectionCase {
    float fieldOfView;  // radians
    unsigned width;
    unsigned height;
};

TEST_F(LoadingTest, ProjectionComesFromFieldOfViewAndWindowAspect) {
    const ProjectionCase cases[] = {{0.785398f, 1920, 1080}, {1.2f, 800, 600}, {0.3f, 333, 1000}};
    for (const ProjectionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fieldOfView << " " << c.width << "x" << c.height);
        SetUp();
        glWindow.width = c.width;
        glWindow.height = c.height;
        auto scene = makeScene(makeNode(aiMatrix4x4()));
        setCameras(*scene, {cameraWithFieldOfView(c.fieldOfView)});
        adopt(std::move(scene));
        const float degrees = c.fieldOfView * 57.29578f;
        const float aspect = static_cast<float>(c.width) / static_cast<float>(c.height);
        expectMatrix(currentMatrix(GL_PROJECTION_MATRIX),
                     perspective(degrees, aspect, 0.009999999776482582, 1000.0), "projection");
    }
}

struct LightCase {
    aiVector3D position;
    bool withCamera;  // the projection step resets the model-view before the light is placed
};

TEST_F(LoadingTest, LightSitsAboveItsStoredPositionInEyeCoordinates) {
    const LightCase cases[] = {{{0, 0, 0}, false}, {{-5, 7.5f, -400}, false}, {{3, -2, 1.25f}, true}};
    for (const LightCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position.x << "," << c.position.y << "," << c.position.z);
        SetUp();
        auto scene = makeScene(makeNode(aiMatrix4x4()));
        setLights(*scene, {light({0, 0, 0}, {1, 1, 1}, c.position)});
        if (c.withCamera) {
            setCameras(*scene, {cameraWithFieldOfView(1.0f)});
            // The model-view is moved before a load that has a camera. The unchanged expectation
            // below shows that the projection step resets it before the light is placed.
            glTranslatef(100, 200, 300);
        }
        adopt(std::move(scene));
        EXPECT_EQ(lightColour(GL_LIGHT1, GL_POSITION),
                  (Colour{c.position.x, c.position.y, c.position.z + 400.0f, 1.0f}));
    }
}

struct AbsentCase {
    const char* name;
    bool array;
    unsigned count;
};

// Counted "absent" arrays hold objects that the test frees itself, since a zero count tells the
// scene not to.
TEST_F(LoadingTest, CamerasAndLightsNeedBothArrayAndCount) {
    const AbsentCase cases[] = {{"neither", false, 0}, {"array with zero count", true, 0},
                                {"count with null array", false, 2}};
    for (const AbsentCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto camera = std::make_unique<aiCamera>();
        auto lamp = std::unique_ptr<aiLight>(light({1, 1, 1}, {1, 1, 1}, {0, 0, 0}));
        auto scene = makeScene(makeNode(aiMatrix4x4()));
        // The arrays point at objects owned by the unique_ptrs above, so the counts are zeroed
        // before the scene is released.
        scene->mCameras = c.array ? new aiCamera*[1]{camera.get()} : nullptr;
        scene->mNumCameras = c.count;
        scene->mLights = c.array ? new aiLight*[1]{lamp.get()} : nullptr;
        scene->mNumLights = c.count;
        const Scene& loaded = adopt(std::move(scene));
        EXPECT_TRUE(loaded.loadFailure.empty());
        expectMatrix(currentMatrix(GL_PROJECTION_MATRIX), windowProjection, "projection");
        EXPECT_TRUE(isIdentity(currentMatrix(GL_MODELVIEW_MATRIX)));
        expectNoLightState();
        owned->mNumCameras = 0;
        owned->mNumLights = 0;
        adopted.reset();
        // The Scene and the aiScene are released here, before camera and lamp go out of scope at
        // the end of the iteration.
        owned.reset();
    }
}

struct NonFiniteCase {
    const char* name;
    float fieldOfView;
    unsigned width;
    unsigned height;
};

TEST_F(LoadingTest, NonFiniteProjectionKeepsTheWindowsProjection) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 1e38 radians times 57.29578 overflows float to infinity. Zero height makes the aspect a
    // division by zero. In every case loading still succeeds and keeps the window's projection.
    const NonFiniteCase cases[] = {
        {"field of view NaN", nan, 800, 600},
        {"field of view infinite", inf, 800, 600},
        {"field of view overflowing to degrees", 1e38f, 800, 600},
        {"zero height", 1.0f, 800, 0},
        {"zero size", 1.0f, 0, 0},
    };
    for (const NonFiniteCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        glWindow.width = c.width;
        glWindow.height = c.height;
        auto scene = makeScene(makeNode(aiMatrix4x4()));
        setCameras(*scene, {cameraWithFieldOfView(c.fieldOfView)});
        EXPECT_TRUE(adopt(std::move(scene)).loadFailure.empty());
        expectMatrix(currentMatrix(GL_PROJECTION_MATRIX), windowProjection, "projection");
    }
}

TEST_F(LoadingTest, SceneWithoutRootIsRefusedBeforeAnyLoading) {
    // The scene has no root but does have a textured material, a camera and a light, so an empty
    // texture map and untouched GL show that none of them was processed.
    auto scene = makeScene(nullptr, {}, {makeMaterial({"a.tga"})});
    setCameras(*scene, {cameraWithFieldOfView(1.0f)});
    setLights(*scene, {light({1, 1, 1}, {1, 1, 1}, {0, 0, 0})});
    const Scene& loaded = adopt(std::move(scene));
    EXPECT_EQ(loaded.loadFailure, "the scene has no root node");
    EXPECT_TRUE(loaded.textureByPath.empty());
    expectUntouchedGl();
}

struct FailedImportCase {
    const char* name;
    std::function<void()> prepare;
    const char* reasonContains;
};

TEST_F(LoadingTest, FailedImportsSayWhyAndChangeNothing) {
    const FailedImportCase cases[] = {
        {"no scene file", [] {}, ""},
        {"empty file", [] { std::ofstream("scene.fbx"); }, ""},
        {"not a scene", [] { std::ofstream("scene.fbx") << "this is not a scene at all\n"; }, ""},
        {"a folder named like the scene", [] { std::filesystem::create_directory("scene.fbx"); }, ""},
        {"larger than 256 MiB",
         [] {
             std::ofstream("scene.fbx") << "; FBX 7.4.0 project file\n";
             // The file keeps its FBX header line and is extended to 256 MiB + 1 byte, 268435457
             // bytes, one byte past the limit.
             std::filesystem::resize_file("scene.fbx", 256ull * 1024 * 1024 + 1);
         },
         "256 MiB"},
    };
    for (const FailedImportCase& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryWorkingDirectory fresh;
        SetUp();
        c.prepare();
        // The default constructor imports scene.fbx from the working directory, which is the fresh
        // one made for this case.
        Scene loaded;
        EXPECT_FALSE(loaded.loadFailure.empty());
        EXPECT_NE(loaded.loadFailure.find(c.reasonContains), std::string::npos) << loaded.loadFailure;
        EXPECT_EQ(loaded.importedScene, nullptr);
        EXPECT_TRUE(loaded.textureByPath.empty());
        // The scene path stays ".\\scene.fbx" even when the import fails.
        EXPECT_STREQ(loaded.scenePath, ".\\scene.fbx");
        expectUntouchedGl();
    }
}

// An FBX scene as the show has them: a textured triangle in a translated node, a camera and a light.
sceneWriter::Scene fixtureScene() {
    sceneWriter::Scene scene;
    sceneWriter::Mesh triangle;
    triangle.positions = {{0, 0, 0}, {4, 0, 0}, {0, 3, 0}};
    triangle.polygons = {{0, 1, 2}};
    triangle.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    triangle.uvs = {{0, 0}, {1, 0}, {0, 1}};
    triangle.material = 0;
    scene.meshes = {triangle};
    sceneWriter::Material rings;
    rings.name = "rings";
    rings.diffuse = sceneWriter::Vec3{1, 1, 1};
    rings.diffuseTexture = "textures\\rings.tga";
    scene.materials = {rings};
    scene.cameras = {{"eye", 60.0f}};
    // The test below expects light 1's diffuse to be half of this colour: (0.5, 0.25, 0.125).
    scene.lights = {{"lamp", {1.0f, 0.5f, 0.25f}, 50.0f}};
    sceneWriter::Node body;
    body.name = "body";
    body.translation = {2, 3, 4};
    body.meshes = {0};
    sceneWriter::Node eye;
    eye.name = "eye";
    eye.camera = 0;
    sceneWriter::Node lamp;
    lamp.name = "lamp";
    lamp.light = 0;
    scene.nodes = {body, eye, lamp};
    return scene;
}

// The product of the transformations from the root down to the named node.
aiMatrix4x4 placement(const aiScene& scene, const char* name) {
    aiMatrix4x4 product;
    // Walking from the named node up through its parents and multiplying each transform on the
    // left gives root * ... * node. A name that is not found gives the identity.
    for (const aiNode* node = scene.mRootNode->FindNode(name); node; node = node->mParent) {
        product = node->mTransformation * product;
    }
    return product;
}

TEST_F(LoadingTest, ImportsTheSceneFileWithItsTexturesCameraAndLight) {
    // The upper-case name must import too, so finding the scene file does not depend on letter
    // case.
    for (const char* fileName : {"scene.fbx", "Scene.FBX"}) {
        SCOPED_TRACE(fileName);
        TemporaryWorkingDirectory fresh;
        SetUp();
        ASSERT_TRUE(sceneWriter::saveFbx(fixtureScene(), fileName));
        std::filesystem::create_directory("textures");
        // The texture is written through a forward-slash path, while the material and the map key
        // keep the backslash form.
        writeTgaRgb("textures/rings.tga", 2, 1, {255, 0, 0, 0, 0, 255});

        Scene loaded;
        ASSERT_TRUE(loaded.loadFailure.empty()) << loaded.loadFailure;
        ASSERT_NE(loaded.importedScene, nullptr);
        const aiScene& imported = *loaded.importedScene;
        ASSERT_EQ(imported.mNumCameras, 1u);
        EXPECT_NEAR(imported.mCameras[0]->mHorizontalFOV * 57.29578f, 60.0f, 1e-3f);
        expectMatrix(currentMatrix(GL_PROJECTION_MATRIX),
                     perspective(imported.mCameras[0]->mHorizontalFOV * 57.29578f,
                                 1920.0f / 1080.0f, 0.01f, 1000.0),
                     "projection");
        EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
        const Colour diffuse = lightColour(GL_LIGHT1, GL_DIFFUSE);
        EXPECT_NEAR(diffuse[0], 0.5f, 1e-5f);
        EXPECT_NEAR(diffuse[1], 0.25f, 1e-5f);
        EXPECT_NEAR(diffuse[2], 0.125f, 1e-5f);

        ASSERT_EQ(loaded.textureByPath.count("textures\\rings.tga"), 1u);
        glBindTexture(GL_TEXTURE_2D, loaded.textureByPath.at("textures\\rings.tga")->textureName);
        Pixels rgb(6);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // The 2 by 1 RGB texture is read back into 6 bytes. It must hold exactly the texels
        // written.
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        EXPECT_EQ(rgb, (Pixels{255, 0, 0, 0, 0, 255}));

        // One frame: the triangle's corners land where its node and the default camera put them.
        const float t = 2.0f;
        // A box of 512 is large enough to hold the triangle as the frame places it.
        const auto primitives = captureFeedback(512.0f, [&] { loaded.drawSceneFrame(t); });
        ASSERT_EQ(primitives.size(), 1u);
        ASSERT_EQ(primitives[0].vertices.size(), 3u);
        glPushMatrix();
        glLoadIdentity();
        // Builds the look-at that the default camera is expected to use at t = 2, in a pushed
        // matrix so the GL state is restored after it is read.
        gluLookAt(50.0f * static_cast<float>(std::sin(1.0)), -80.0, -100.0, 1.0, 80.0, 0.0, 0.0, 1.0, 0.0);
        const aiMatrix4x4 node = placement(imported, "body");
        GLfloat lookAt[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, lookAt);
        glPopMatrix();
        for (const aiVector3D corner : {aiVector3D(0, 0, 0), aiVector3D(4, 0, 0), aiVector3D(0, 3, 0)}) {
            const aiVector3D world = node * corner;
            std::array<float, 3> eye{};
            for (int r = 0; r < 3; ++r) {
                // Applies the column-major look-at matrix to the world point: row r takes entries
                // r, 4 + r, 8 + r and 12 + r.
                eye[r] = lookAt[r] * world.x + lookAt[4 + r] * world.y + lookAt[8 + r] * world.z + lookAt[12 + r];
            }
            bool found = false;
            // The corners are matched to any of the three feedback vertices, because the order GL
            // emits them in is not checked. Each axis must be within 0.01.
            for (const auto& vertex : primitives[0].vertices) {
                bool same = true;
                for (int r = 0; r < 3; ++r) same = same && std::fabs(vertex.position[r] - eye[r]) < 1e-2f;
                found = found || same;
            }
            EXPECT_TRUE(found) << "corner " << corner.x << "," << corner.y << "," << corner.z;
        }
    }
}

}  // namespace
