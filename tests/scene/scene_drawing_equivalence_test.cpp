// The meshes replayed as recorded at load against the same meshes sent vertex by vertex every
// frame: the same pixels, the same feedback (every primitive, vertex, colour and texture
// coordinate GL emits), and the same current attributes and colour-material state after each
// mesh. For in-memory scenes with every kind of face, attribute, material and node depth, and
// for the bundled show along its camera path.
#include "scene/scene.h"
#include "tests/support/gl_feedback.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/prerequisite.h"
#include "tests/support/scene_builder.h"
#include "tests/support/test_images.h"
#include "tests/support/working_directory.h"
#include "window/gl_window.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <assimp/material.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The same size is used for the GL context, the viewport and every pixel readback, so each picture
// is 160 by 120 RGBA pixels.
constexpr int width = 160;
constexpr int height = 120;
// Size of the eye-space box that feedback capture uses for the in-memory scenes.
constexpr float extent = 64.0f;
// Passed to glPushAttrib so that every attribute group is saved before a drawing and restored
// after it.
constexpr GLbitfield allAttributeGroups = 0x000FFFFF;

Pixels readPixels() {
    // The buffer holds 160 * 120 * 4 = 76800 bytes, one RGBA byte each. A pack alignment of 1 lets
    // the rows sit back to back with no padding.
    Pixels pixels(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// A picture with fewer than two colours in it would compare equal however it was drawn.
bool hasDrawing(const Pixels& pixels) {
    // Each pixel from the second onward is compared with the first, and the loop returns at the
    // first that differs. An empty buffer or a single pixel gives false.
    for (size_t i = 4; i < pixels.size(); i += 4) {
        if (!std::equal(pixels.begin() + i, pixels.begin() + i + 4, pixels.begin())) return true;
    }
    return false;
}

// The comparison is exact and has no tolerance: the token, the vertex count, and then each
// vertex's position, colour and texture coordinate in order. The two ways must emit bit-identical
// feedback.
bool same(const FeedbackPrimitive& a, const FeedbackPrimitive& b) {
    if (a.token != b.token || a.vertices.size() != b.vertices.size()) return false;
    for (size_t i = 0; i < a.vertices.size(); ++i) {
        const FeedbackVertex& u = a.vertices[i];
        const FeedbackVertex& v = b.vertices[i];
        if (u.position != v.position || u.colour != v.colour || u.texture != v.texture) return false;
    }
    return true;
}

// Adds up the vertices of all primitives, so a capture that caught almost nothing can be told
// apart from one that caught the scene.
size_t vertexCount(const std::vector<FeedbackPrimitive>& primitives) {
    size_t count = 0;
    for (const auto& primitive : primitives) count += primitive.vertices.size();
    return count;
}

// Runs `draw` one way, inside an attribute push so that both ways start from the same state,
// with current attributes that no mesh sends.
template <typename Result>
Result drawnWith(bool immediate, const std::function<Result()>& draw) {
    // The result is taken before glPopAttrib. A reader such as readAfterMesh therefore sees the
    // state the drawing left, not the restored one.
    glPushAttrib(allAttributeGroups);
    // These current colour, normal and texture coordinate values differ from every corner's
    // attributes. A mesh that does not send an attribute shows them in feedback or after drawing,
    // and both ways must agree on that.
    glColor4f(0.3f, 0.6f, 0.9f, 0.5f);
    glNormal3f(0.0f, 0.6f, 0.8f);
    glTexCoord2f(0.7f, 0.1f);
    useImmediateDrawing(immediate);
    const Result result = draw();
    // Reset to recorded drawing so that code after this call never stays in immediate mode by
    // accident.
    useImmediateDrawing(false);
    glPopAttrib();
    return result;
}

// What GL holds after a mesh, for the meshes that follow it.
struct AfterMesh {
    // Current attributes and the ambient and diffuse colours of both faces, as a following mesh
    // would inherit them. The front and back faces are kept apart because a two-sided material can
    // differ between them.
    std::array<GLfloat, 4> colour{}, normal{}, texCoord{};
    std::array<GLfloat, 4> frontAmbient{}, frontDiffuse{}, backAmbient{}, backDiffuse{};
    GLboolean lighting = GL_FALSE, colourMaterial = GL_FALSE;

    // The float components are compared exactly, because both ways are expected to leave identical
    // values.
    bool operator==(const AfterMesh& o) const {
        return colour == o.colour && normal == o.normal && texCoord == o.texCoord &&
               frontAmbient == o.frontAmbient && frontDiffuse == o.frontDiffuse &&
               backAmbient == o.backAmbient && backDiffuse == o.backDiffuse && lighting == o.lighting &&
               colourMaterial == o.colourMaterial;
    }
};

std::ostream& operator<<(std::ostream& out, const std::array<GLfloat, 4>& v) {
    return out << '(' << v[0] << ' ' << v[1] << ' ' << v[2] << ' ' << v[3] << ')';
}

// Gives EXPECT_EQ a readable failure message. The front ambient and back ambient are printed back
// to back, and likewise the two diffuse colours.
std::ostream& operator<<(std::ostream& out, const AfterMesh& a) {
    return out << "colour " << a.colour << " normal " << a.normal << " texcoord " << a.texCoord
               << " ambient " << a.frontAmbient << a.backAmbient << " diffuse " << a.frontDiffuse
               << a.backDiffuse << " lighting " << int(a.lighting) << " colour material "
               << int(a.colourMaterial);
}

// Reads only the state the two ways could leave differently: current attributes, the material
// colours GL_COLOR_MATERIAL can overwrite, and the two enables that decide whether they do.
AfterMesh readAfterMesh() {
    AfterMesh a;
    glGetFloatv(GL_CURRENT_COLOR, a.colour.data());
    glGetFloatv(GL_CURRENT_NORMAL, a.normal.data());
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, a.texCoord.data());
    glGetMaterialfv(GL_FRONT, GL_AMBIENT, a.frontAmbient.data());
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, a.frontDiffuse.data());
    glGetMaterialfv(GL_BACK, GL_AMBIENT, a.backAmbient.data());
    glGetMaterialfv(GL_BACK, GL_DIFFUSE, a.backDiffuse.data());
    a.lighting = glIsEnabled(GL_LIGHTING);
    a.colourMaterial = glIsEnabled(GL_COLOR_MATERIAL);
    return a;
}

// When a flag key is given, an integer 1 is stored under it at texture index 0 with type 0, which
// turns on a boolean material property such as "$mat.wireframe".
aiMaterial* materialWith(const std::vector<std::string>& textures, const char* flag = nullptr) {
    aiMaterial* material = makeMaterial(textures);
    if (flag) {
        const int on = 1;
        material->AddProperty(&on, 1, flag, 0, 0);
    }
    return material;
}

// Sets diffuse, specular, shininess 30 and shininess strength 0.8, giving one material whose lit
// appearance depends on specular terms.
aiMaterial* shinyMaterial() {
    aiMaterial* material = makeMaterial();
    const aiColor4D diffuse(0.9f, 0.4f, 0.2f, 1.0f);
    const aiColor4D specular(1.0f, 1.0f, 1.0f, 1.0f);
    const float shininess = 30.0f;
    const float strength = 0.8f;
    material->AddProperty(&diffuse, 1, "$clr.diffuse", 0, 0);
    material->AddProperty(&specular, 1, "$clr.specular", 0, 0);
    material->AddProperty(&shininess, 1, "$mat.shininess", 0, 0);
    material->AddProperty(&strength, 1, "$mat.shinpercent", 0, 0);
    return material;
}

// Eight corners of a tilted box of half-size 4 around the origin, with an attribute per corner.
const std::vector<aiVector3D> corners{{-4, -4, -3}, {4, -4, -4}, {4, 4, -2}, {-4, 4, -3},
                                      {-3, -4, 4},  {4, -3, 3},  {3, 4, 4},  {-4, 3, 2}};

std::vector<aiVector3D> normals() {
    std::vector<aiVector3D> all;
    // Each normal is the corner's own direction, made unit length on a copy. For example, (4, 4,
    // -2) has length 6 and becomes about (0.667, 0.667, -0.333).
    for (const aiVector3D& c : corners) all.push_back(aiVector3D(c).Normalize());
    return all;
}

std::vector<aiVector3D> uvs() {
    std::vector<aiVector3D> all;
    // Corner i gets (0.1 i, 1 - 0.12 i, 0.5). Corner 0 gets (0, 1, 0.5) and corner 7 gets (0.7,
    // 0.16, 0.5).
    for (size_t i = 0; i < corners.size(); ++i) all.push_back({0.1f * i, 1.0f - 0.12f * i, 0.5f});
    return all;
}

std::vector<aiColor4D> colours() {
    std::vector<aiColor4D> all;
    for (size_t i = 0; i < corners.size(); ++i) {
        // Every component stays inside [0, 1] with alpha below 1. Corner 0 is (0.1, 0.9, 0.3, 0.6)
        // and corner 7 is (0.8, 0.2, 0.65, 0.95).
        all.push_back({0.1f + 0.1f * i, 0.9f - 0.1f * i, 0.3f + 0.05f * i, 0.6f + 0.05f * i});
    }
    return all;
}

// The three flags choose which per-vertex attributes the mesh carries. The material field indexes
// the five materials that both scene builders pass.
struct MeshCase {
    bool normals, uvs, colours;
    std::vector<std::vector<unsigned>> faces;
    unsigned material;
};

// Faces of every kind, in runs that can share one glBegin and runs that cannot, across faces
// that must be skipped; every mix of normals, texture coordinates and colours.
const std::vector<unsigned> tri1{0, 1, 2}, tri2{2, 3, 0}, tri3{4, 5, 6}, tri4{6, 7, 4}, quad{0, 1, 5, 4},
    pentagon{3, 2, 6, 7, 0}, line1{0, 6}, line2{1, 7}, point1{3}, point2{5}, empty{}, badIndex{0, 8, 1};

// Materials 0 to 4 are textured, plain, wireframe, two-sided textured and shiny. The nine cases
// spread them over different attribute mixes and face sequences, including repeated faces and
// faces using index 8, which lies past the eight corners.
const std::vector<MeshCase> meshCases{
    {true, true, true, {tri1, tri2, line1, tri3, point1, point2, quad, pentagon, empty, tri4, line1, line2}, 0},
    {true, true, false, {tri1, tri2, tri3, tri4, quad, quad}, 0},
    {false, false, true, {line1, line2, point1, tri1, badIndex, tri2, point2}, 1},
    {false, true, false, {tri3, tri4, pentagon}, 0},
    {false, false, false, {quad, tri1, empty, empty, line2}, 2},
    {true, false, false, {point1, point2, tri2, badIndex, badIndex, tri3}, 3},
    {true, true, true, {tri4, badIndex, tri1, line2, line1, point2}, 4},
    {true, false, true, {pentagon, tri1, tri2}, 2},
    {false, true, true, {tri3, quad, tri1}, 3},
};

aiMesh* meshFor(const MeshCase& c) {
    MeshParts parts;
    // Positions are always the eight corners. Normals, texture coordinates and colours are added
    // only when the case asks for them.
    parts.positions = corners;
    parts.faces = c.faces;
    if (c.normals) parts.normals = normals();
    if (c.uvs) parts.uvs = uvs();
    if (c.colours) parts.colours = colours();
    parts.material = c.material;
    return makeMesh(parts);
}

aiMatrix4x4 turned(float degrees, float x, float y, float z) {
    aiMatrix4x4 matrix;
    // Each call rotates by the given angle about the same tilted axis (0.3, 1, 0.2), normalised.
    // The translation is then written into the fourth column: a4, b4, c4.
    aiMatrix4x4::Rotation(degrees * 3.14159265f / 180.0f, aiVector3D(0.3f, 1.0f, 0.2f).Normalize(), matrix);
    matrix.a4 = x;
    matrix.b4 = y;
    matrix.c4 = z;
    return matrix;
}

// All meshes at the root, again under a turned child, and in a grandchild; a mesh with a null
// face array and one with a null position array; the light from the scene.
std::unique_ptr<aiScene> everyKindScene() {
    std::vector<aiMesh*> meshes;
    for (const MeshCase& c : meshCases) meshes.push_back(meshFor(c));
    // Mesh 9 has the corners but no faces, and mesh 10 follows as a copy of case 1 without
    // positions. Together with the nine cases this gives eleven meshes, indices 0 to 10.
    meshes.push_back(makeMesh(MeshParts{corners, {}, {}, {}, {}, 1}));
    aiMesh* withoutPositions = meshFor(meshCases[1]);
    delete[] withoutPositions->mVertices;
    // Nulling the pointer after freeing it keeps the mesh's own cleanup from freeing the array a
    // second time.
    withoutPositions->mVertices = nullptr;
    meshes.push_back(withoutPositions);

    std::vector<unsigned> all;
    // The root draws all eleven meshes. The child and the grandchild each draw a subset under
    // their own turned transforms, so the same mesh is drawn again under other matrices.
    for (unsigned i = 0; i < meshes.size(); ++i) all.push_back(i);
    aiNode* grandchild = makeNode(turned(-50, -5, 6, -3), {6, 2, 0, 7});
    aiNode* child = makeNode(turned(35, 7, -2, 1), {3, 1, 5, 4, 8}, {grandchild});
    aiNode* root = makeNode(turned(10, -4, 0, 0), all, {child});
    auto scene = makeScene(root, meshes,
                           {materialWith({"wood.tga"}), makeMaterial(), materialWith({}, "$mat.wireframe"),
                            materialWith({"wood.tga"}, "$mat.twosided"), shinyMaterial()});
    auto* light = new aiLight();
    light->mColorDiffuse = aiColor3D(0.9f, 0.8f, 0.7f);
    light->mColorAmbient = aiColor3D(0.2f, 0.2f, 0.25f);
    // A scene light gives lit meshes shading, so normals and materials affect the pixels that are
    // compared.
    light->mPosition = aiVector3D(10.0f, 20.0f, -380.0f);
    setLights(*scene, {light});
    return scene;
}

// A chain far deeper than GL's model-view stack, a mesh on every level.
std::unique_ptr<aiScene> deepChainScene() {
    aiNode* node = nullptr;
    // The chain is built bottom-up: each new node takes the previous one as its only child, so the
    // node made last, d = 0, becomes the root. There are 100 levels, and level d draws mesh d % 3.
    // The z translation steps through 0, -0.02, -0.04 and -0.06.
    for (int d = 99; d >= 0; --d) {
        node = makeNode(turned(3.0f, 0.15f, 0.05f, -0.02f * (d % 4)), {static_cast<unsigned>(d % 3)},
                        node ? std::vector<aiNode*>{node} : std::vector<aiNode*>{});
    }
    // All five materials are passed because the three meshes refer to materials 0, 1 and 3.
    return makeScene(node, {meshFor(meshCases[0]), meshFor(meshCases[2]), meshFor(meshCases[5])},
                     {materialWith({"wood.tga"}), makeMaterial(), materialWith({}, "$mat.wireframe"),
                      materialWith({"wood.tga"}, "$mat.twosided"), shinyMaterial()});
}

class DrawingEquivalence : public ::testing::Test {
protected:
    void SetUp() override {
        Pixels wood;
        // 16 RGB texels for a 4 by 4 image, running from (40, 200, 90) at texel 0 to (235, 65, 90)
        // at texel 15. The file is written into the working directory, where the materials'
        // relative name "wood.tga" points.
        for (int i = 0; i < 16; ++i) wood.insert(wood.end(), {std::uint8_t(40 + 13 * i), std::uint8_t(200 - 9 * i), 90});
        writeTgaRgb("wood.tga", 4, 4, wood);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_DEPTH_TEST);
        // GL_LEQUAL lets a face drawn again at the same depth, such as the repeated quad or line1
        // listed twice, replace the earlier fragments instead of being rejected.
        glDepthFunc(GL_LEQUAL);
    }

    Scene& load(std::unique_ptr<aiScene> scene) {
        // The aiScene stays owned here because Scene is built from its pointer, and drawNode later
        // walks owned->mRootNode.
        owned = std::move(scene);
        loaded = std::make_unique<Scene>(owned.get());
        return *loaded;
    }

    // The scene seen from 30 units away in perspective, as a frame would draw it.
    Pixels picture(float scale) {
        glViewport(0, 0, width, height);
        glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // A 45 degree field of view with aspect 160 / 120, about 1.333, and depths from 1 to 100.
        // The eye at (3, 5, 30) sees the meshes around the origin.
        gluPerspective(45.0, static_cast<double>(width) / height, 1.0, 100.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(3.0, 5.0, 30.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
        loaded->drawNode(scale, owned->mRootNode);
        // glFinish makes sure the frame is complete before glReadPixels.
        glFinish();
        return readPixels();
    }

    // Members are destroyed in reverse order, so the Scene and the aiScene go before the working
    // directory and the GL context.
    GlTestContext context{width, height};
    TemporaryWorkingDirectory directory;
    std::unique_ptr<aiScene> owned;
    std::unique_ptr<Scene> loaded;
};

struct SceneCase {
    const char* name;
    std::function<std::unique_ptr<aiScene>()> make;
    float scale;
};

// The same scene is drawn at two scales, and a third case uses the 100-level chain.
const SceneCase sceneCases[] = {
    {"every kind of face and attribute", everyKindScene, 1.0f},
    {"every kind, scaled per level", everyKindScene, 0.75f},
    {"a chain deeper than the matrix stack", deepChainScene, 1.0f},
};

TEST_F(DrawingEquivalence, InMemoryScenesDrawTheSamePixelsAndFeedbackBothWays) {
    for (const SceneCase& c : sceneCases) {
        SCOPED_TRACE(c.name);
        Scene& scene = load(c.make());
        // A zero list base means no display lists were made at load. Each mesh m is then expected
        // to have its list at base + m.
        ASSERT_NE(scene.meshListBase, 0u) << "the meshes were not recorded";
        for (unsigned m = 0; m < owned->mNumMeshes; ++m) EXPECT_TRUE(glIsList(scene.meshListBase + m));

        const Pixels sent = drawnWith<Pixels>(true, [&] { return picture(c.scale); });
        const Pixels replayed = drawnWith<Pixels>(false, [&] { return picture(c.scale); });
        EXPECT_TRUE(hasDrawing(sent));
        // The pictures must match byte for byte. hasDrawing rules out a match that comes only from
        // both being blank.
        EXPECT_TRUE(sent == replayed) << "the pictures differ";

        const auto feedback = [&] {
            // The model-view starts from identity, so the feedback coordinates come from the node
            // transforms alone, with no camera.
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            return captureFeedback(extent, [&] { loaded->drawNode(c.scale, owned->mRootNode); });
        };
        const auto sentFeedback = drawnWith<std::vector<FeedbackPrimitive>>(true, feedback);
        const auto replayedFeedback = drawnWith<std::vector<FeedbackPrimitive>>(false, feedback);
        // More than 100 vertices shows the capture caught a large part of the scene, not just a
        // few faces.
        EXPECT_GT(vertexCount(sentFeedback), 100u);
        // Asserting on the counts first keeps the index loop in range for both vectors.
        ASSERT_EQ(sentFeedback.size(), replayedFeedback.size());
        for (size_t i = 0; i < sentFeedback.size(); ++i) {
            EXPECT_TRUE(same(sentFeedback[i], replayedFeedback[i])) << "primitive " << i;
        }
        // Checked after both ways, including the meshes whose face or position array is null.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(DrawingEquivalence, EachMeshLeavesTheSameAttributesAndColourMaterial) {
    // The root draws one more of its meshes each round; what is current after the last one
    // drawn is what the next mesh of a frame starts from.
    load(everyKindScene());
    aiNode& root = *owned->mRootNode;
    const unsigned meshCount = root.mNumMeshes;
    for (unsigned drawn = 1; drawn <= meshCount; ++drawn) {
        SCOPED_TRACE(testing::Message() << "after mesh " << drawn - 1);
        // The root's mesh count is cut down to draw only its first meshes, and it is restored
        // after the loop for any later use of the scene.
        root.mNumMeshes = drawn;
        // Declared as a std::function because drawnWith deduces its Result type from it, which a
        // plain lambda would not allow.
        const std::function<AfterMesh()> afterDrawing = [&] {
            glLoadIdentity();
            loaded->drawNode(1.0f, &root);
            return readAfterMesh();
        };
        // Immediate mode runs first and recorded drawing second. Each starts from the same pushed
        // state and is read before that state is restored.
        const AfterMesh sent = drawnWith(true, afterDrawing);
        const AfterMesh replayed = drawnWith(false, afterDrawing);
        EXPECT_EQ(sent, replayed);
    }
    root.mNumMeshes = meshCount;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---- the bundled show ------------------------------------------------------------------------

const std::string showFolder = std::string(VORTIQ_BINARY_DIR) + "/show";

// Times of the show from its start to its end, the camera's pause included.
const std::vector<float> showTimes{0.0f, 2.5f, 11.0f, 23.5f, 38.0f, 52.0f, 66.5f, 71.0f, 84.0f, 93.5f};

struct SceneClock {
    // The four animation fields that drawSceneFrame reads and updates, kept separately for each
    // way of drawing.
    float start = 0.0f, elapsed = 0.0f, travel = 0.0f;
    int started = 0;
};

// The scene clock of one way of drawing, swapped in around each of its frames.
void drawFrame(Scene& scene, SceneClock& clock, float t) {
    scene.sceneStart = clock.start;
    scene.sceneElapsed = clock.elapsed;
    scene.sceneStarted = clock.started;
    scene.cameraTravel = clock.travel;
    scene.drawSceneFrame(t);
    // The braces follow the field order start, elapsed, travel, started, not the order the fields
    // are assigned above. Reordering SceneClock's fields would swap values silently.
    clock = {scene.sceneStart, scene.sceneElapsed, scene.cameraTravel, scene.sceneStarted};
}

class ShowDrawingEquivalence : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the built show this fixture reports a missing prerequisite and does not load
        // anything.
        if (!std::filesystem::exists(showFolder + "/scene.fbx")) {
            PREREQUISITE_MISSING("the bundled show is missing from " << showFolder << "; build the show_scene target");
        }
        previous = std::filesystem::current_path();
        std::filesystem::current_path(showFolder);
        // The window size is set before the Scene is made, because loading takes its projection
        // aspect from glWindow.
        glWindow.width = width;
        glWindow.height = height;
        glViewport(0, 0, width, height);
        glEnable(GL_TEXTURE_2D);
        glShadeModel(GL_SMOOTH);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        show = std::make_unique<Scene>();
        // The directory is restored before the assertions, since a failing ASSERT returns from
        // SetUp and would otherwise leave the process in the show folder.
        std::filesystem::current_path(previous);
        ASSERT_TRUE(show->loadFailure.empty()) << show->loadFailure;
        ASSERT_NE(show->meshListBase, 0u) << "the meshes were not recorded";
    }

    GlTestContext context{width, height};
    std::filesystem::path previous;
    std::unique_ptr<Scene> show;
};

TEST_F(ShowDrawingEquivalence, FramesAlongTheCameraPathHaveTheSamePixels) {
    // Each way keeps its own clock across all the times, so both walk through the same clock
    // history frame after frame.
    SceneClock sentClock, replayedClock;
    for (float t : showTimes) {
        SCOPED_TRACE(testing::Message() << "t = " << t);
        const auto frame = [&](SceneClock& clock) {
            // Returns a std::function so drawnWith can deduce Pixels. The lambda captures the
            // clock by reference, so the updated clock is kept for the next time.
            return std::function<Pixels()>([&] {
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                glLoadIdentity();
                drawFrame(*show, clock, t);
                glFinish();
                return readPixels();
            });
        };
        const Pixels sent = drawnWith(true, frame(sentClock));
        const Pixels replayed = drawnWith(false, frame(replayedClock));
        EXPECT_TRUE(hasDrawing(sent));
        EXPECT_TRUE(sent == replayed) << "the pictures differ";
    }
}

TEST_F(ShowDrawingEquivalence, FramesAlongTheCameraPathHaveTheSameFeedback) {
    SceneClock sentClock, replayedClock;
    for (float t : showTimes) {
        SCOPED_TRACE(testing::Message() << "t = " << t);
        // The eye-space box as deep as the far plane catches everything the frame can show.
        const auto feedback = [&](SceneClock& clock) {
            return std::function<std::vector<FeedbackPrimitive>()>([&] {
                glLoadIdentity();
                return captureFeedback(1000.0f, [&] { drawFrame(*show, clock, t); });
            });
        };
        const auto sent = drawnWith(true, feedback(sentClock));
        const auto replayed = drawnWith(false, feedback(replayedClock));
        EXPECT_GT(vertexCount(sent), 0u);
        ASSERT_EQ(sent.size(), replayed.size());
        size_t differing = 0;
        // Differing primitives are counted instead of failing each one, so each time reports one
        // failure with the total.
        for (size_t i = 0; i < sent.size(); ++i) differing += same(sent[i], replayed[i]) ? 0 : 1;
        EXPECT_EQ(differing, 0u) << "of " << sent.size() << " primitives";
    }
}

}  // namespace
