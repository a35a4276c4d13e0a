// Writes scenes with the scene writer and reads them back with the importer and the flags the
// show uses, checking that what was written is what the importer reports.
#include "tools/scene_writer/scene_writer.h"

#include <assimp/material.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <assimp/Importer.hpp>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace sceneWriter;

// Passed unchanged to every ReadFile call in this file, and the same value is used by the show
// test, so a written scene is post-processed the same way the show's own scene is.
constexpr unsigned importFlags = 0x79ACB;
// Used both to build the expected rotation matrices and to place the octagon corners, so both
// sides of each comparison round pi the same way.
constexpr float pi = 3.14159265358979f;

// Each test gets its own fresh directory from mkdtemp and writes a single file in it. TearDown
// removes that file first because rmdir only succeeds on an empty directory.
class SceneWriterRoundTrip : public ::testing::Test {
   protected:
    // The ASSERT inside SetUp ends the test before its body runs if mkdtemp fails, so directory is
    // only used once it names a real directory.
    void SetUp() override {
        // mkdtemp overwrites the trailing X's in place, so the pattern must be a writable array
        // rather than a string literal.
        char pattern[] = "/tmp/scene_writer_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
    }

    void TearDown() override {
        std::remove(path().c_str());
        rmdir(directory.c_str());
    }

    // Every test uses the same file name, which is safe because each test has its own directory.
    std::string path() const { return directory + "/scene.fbx"; }

    // Uses EXPECT instead of ASSERT because ASSERT cannot return a value from a non-void function.
    // Callers therefore still ASSERT_NE on the result before using it. The returned scene belongs
    // to the fixture's importer and is replaced by the next ReadFile.
    const aiScene* roundTrip(const Scene& scene) {
        EXPECT_TRUE(saveFbx(scene, path()));
        const aiScene* imported = importer.ReadFile(path(), importFlags);
        EXPECT_NE(imported, nullptr) << importer.GetErrorString();
        return imported;
    }

    // Returns a reference, so a missing node is reported by throwing; gtest fails the test on the
    // uncaught exception. FindNode searches the whole tree from the root and returns the first
    // node with that name.
    static const aiNode& node(const aiScene& scene, const char* name) {
        const aiNode* found = scene.mRootNode->FindNode(name);
        if (found == nullptr) throw std::runtime_error(std::string("no node ") + name);
        return *found;
    }

    // Turns the node's indices into mesh pointers in the node's own order. After the importer
    // sorts primitives, one written mesh may appear here as several.
    static std::vector<const aiMesh*> meshesOf(const aiScene& scene, const aiNode& owner) {
        std::vector<const aiMesh*> meshes;
        for (unsigned i = 0; i < owner.mNumMeshes; ++i) meshes.push_back(scene.mMeshes[owner.mMeshes[i]]);
        return meshes;
    }

    // Looks the name up through the mesh's material index, so two meshes sharing a material report
    // the same name.
    static std::string materialName(const aiScene& scene, const aiMesh& mesh) {
        return scene.mMaterials[mesh.mMaterialIndex]->GetName().C_Str();
    }

    std::string directory;
    Assimp::Importer importer;
};

// Builds a node with a name and indices into scene.meshes; every other field keeps Node's default
// value.
Node leaf(const std::string& name, std::vector<int> meshes = {}) {
    Node node;
    node.name = name;
    node.meshes = std::move(meshes);
    return node;
}

// Rebuilds the transform the importer should report from the written parts. With column vectors
// the rightmost factor acts first, so a point is scaled, then turned about X, Y and Z in that
// order, then moved.
aiMatrix4x4 expectedTransform(const Node& node) {
    // For example, 30 degrees becomes 30 * pi / 180, about 0.5236 radians.
    const auto radians = [](float degrees) { return degrees * pi / 180.0f; };
    aiMatrix4x4 translation, rotationX, rotationY, rotationZ, scaling;
    aiMatrix4x4::Translation(aiVector3D(node.translation[0], node.translation[1], node.translation[2]), translation);
    aiMatrix4x4::RotationX(radians(node.rotationDegrees[0]), rotationX);
    aiMatrix4x4::RotationY(radians(node.rotationDegrees[1]), rotationY);
    aiMatrix4x4::RotationZ(radians(node.rotationDegrees[2]), rotationZ);
    aiMatrix4x4::Scaling(aiVector3D(node.scaling[0], node.scaling[1], node.scaling[2]), scaling);
    // Euler XYZ: X is applied first.
    return translation * rotationZ * rotationY * rotationX * scaling;
}

// Each case becomes one top-level node. All sixteen matrix entries are compared within 1e-5, which
// tolerates float rounding in the trigonometry.
TEST_F(SceneWriterRoundTrip, NodeTransformsArriveAsWritten) {
    struct Case {
        const char* name;
        Vec3 translation, rotation, scaling;
    };
    // Each case changes one component on its own, including a negative angle and unequal scaling,
    // and the last case combines all three. This way a wrong axis or order shows up in a named
    // case.
    const std::vector<Case> cases = {
        {"identity", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
        {"moved", {1.5f, -2.25f, 300.0f}, {0, 0, 0}, {1, 1, 1}},
        {"turnedX", {0, 0, 0}, {30, 0, 0}, {1, 1, 1}},
        {"turnedY", {0, 0, 0}, {0, -45, 0}, {1, 1, 1}},
        {"turnedZ", {0, 0, 0}, {0, 0, 120}, {1, 1, 1}},
        {"scaled", {0, 0, 0}, {0, 0, 0}, {2, 0.5f, 3}},
        {"everything", {-4, 5, 6.125f}, {10, 20, 30}, {1, 2, 3}},
    };
    Scene scene;
    for (const Case& c : cases) {
        Node node = leaf(c.name);
        node.translation = c.translation;
        node.rotationDegrees = c.rotation;
        node.scaling = c.scaling;
        scene.nodes.push_back(node);
    }
    const aiScene* imported = roundTrip(scene);
    ASSERT_NE(imported, nullptr);
    // Top-level nodes are expected as direct children of the imported root, in the order written;
    // the loop below relies on child i matching case i.
    ASSERT_EQ(imported->mRootNode->mNumChildren, cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const aiNode& child = *imported->mRootNode->mChildren[i];
        EXPECT_STREQ(child.mName.C_Str(), cases[i].name);
        // The expected matrix is taken from scene.nodes[i], which was built from cases[i] in the
        // same order.
        const aiMatrix4x4 expected = expectedTransform(scene.nodes[i]);
        for (unsigned row = 0; row < 4; ++row)
            for (unsigned column = 0; column < 4; ++column)
                EXPECT_NEAR(child.mTransformation[row][column], expected[row][column], 1e-5f) << row << "," << column;
    }
}

// Values the importer's number parser gets wrong when given the shortest digits or exponent
// notation, among plainer ones.
TEST_F(SceneWriterRoundTrip, NumbersKeepEveryBitOfTheirFloat) {
    // Mixes ordinary fractions with very small, very large and negative magnitudes. The comparison
    // is exact, so any digits lost in writing show up as a failure.
    const std::vector<float> values = {0.1f,    1.0f / 3.0f, -2.7182817f,  16777215.0f, 6.8883958f, 9.52024746f,
                                       1.5e-7f, -7.77e-5f,   0.000123456f, 123456.789f, 3.5e12f,    -4.2e17f};
    Mesh mesh;
    for (size_t i = 0; i < values.size(); ++i) {
        // y holds the vertex's index, so the value can be found again even if vertices are
        // reordered. z holds the negated value, which also checks that the sign survives.
        mesh.positions.push_back({values[i], static_cast<float>(i), -values[i]});
        // One single-corner polygon per vertex makes every vertex a point primitive that is kept,
        // so the whole set arrives as exactly one point mesh.
        mesh.polygons.push_back({static_cast<int>(i)});
    }
    Scene scene;
    scene.meshes = {mesh};
    scene.nodes = {leaf("points", {0})};

    const aiScene* imported = roundTrip(scene);
    ASSERT_NE(imported, nullptr);
    const std::vector<const aiMesh*> meshes = meshesOf(*imported, node(*imported, "points"));
    ASSERT_EQ(meshes.size(), 1u);
    ASSERT_EQ(meshes[0]->mNumVertices, values.size());
    for (unsigned v = 0; v < meshes[0]->mNumVertices; ++v) {
        const aiVector3D& p = meshes[0]->mVertices[v];
        // Truncating y back to an index only works because small whole numbers like 0 to 11 are
        // stored exactly in a float.
        const size_t source = static_cast<size_t>(p.y);
        ASSERT_LT(source, values.size());
        // EXPECT_EQ rather than EXPECT_NEAR: the float must come back bit for bit.
        EXPECT_EQ(p.x, values[source]) << "value " << source;
        EXPECT_EQ(p.z, -values[source]);
    }
}

// Checks a 50-level chain, each level moved 1 along x, alongside a short branch whose order and
// nesting are checked by name.
TEST_F(SceneWriterRoundTrip, HierarchyKeepsNamesOrderAndDepth) {
    constexpr int depth = 50;
    // The chain is built from the bottom up. Each new parent copies the whole chain so far into
    // its children, so level0 ends up holding all 50 levels.
    Node chain = leaf("level" + std::to_string(depth - 1));
    chain.translation = {1, 0, 0};
    for (int level = depth - 2; level >= 0; --level) {
        Node parent = leaf("level" + std::to_string(level));
        parent.translation = {1, 0, 0};
        parent.children.push_back(chain);
        chain = parent;
    }
    Node branch = leaf("branch");
    branch.children = {leaf("first"), leaf("second"), leaf("third")};
    branch.children[1].children = {leaf("grandchild")};
    Scene scene;
    scene.nodes = {chain, branch};

    const aiScene* imported = roundTrip(scene);
    ASSERT_NE(imported, nullptr);
    ASSERT_EQ(imported->mRootNode->mNumChildren, 2u);

    const aiNode* current = imported->mRootNode->mChildren[0];
    // A default aiMatrix4x4 is the identity. Multiplying on the right as the walk descends gives
    // level0 * level1 * ... * level49.
    aiMatrix4x4 accumulated;
    for (int level = 0; level < depth; ++level) {
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->mName.C_Str(), "level" + std::to_string(level));
        accumulated *= current->mTransformation;
        // The walk follows a node only when it has exactly one child. After level49, which has no
        // children, current becomes null; a longer chain would leave it non-null.
        current = current->mNumChildren == 1 ? current->mChildren[0] : nullptr;
    }
    EXPECT_EQ(current, nullptr) << "the chain goes on below its last level";
    // a4 is the x translation of the accumulated matrix; fifty moves of 1 along x give 50.
    EXPECT_FLOAT_EQ(accumulated.a4, static_cast<float>(depth));

    const aiNode& importedBranch = *imported->mRootNode->mChildren[1];
    EXPECT_STREQ(importedBranch.mName.C_Str(), "branch");
    ASSERT_EQ(importedBranch.mNumChildren, 3u);
    EXPECT_STREQ(importedBranch.mChildren[0]->mName.C_Str(), "first");
    EXPECT_STREQ(importedBranch.mChildren[1]->mName.C_Str(), "second");
    EXPECT_STREQ(importedBranch.mChildren[2]->mName.C_Str(), "third");
    ASSERT_EQ(importedBranch.mChildren[1]->mNumChildren, 1u);
    EXPECT_STREQ(importedBranch.mChildren[1]->mChildren[0]->mName.C_Str(), "grandchild");
    // Checking the parent link confirms that the grandchild is actually attached under "second",
    // not merely found somewhere with that name.
    EXPECT_EQ(node(*imported, "grandchild").mParent, importedBranch.mChildren[1]);
}

// Polygons of every size: the importer triangulates larger ones and, sorting by primitive
// type, splits a mesh holding points, lines and triangles into one mesh per type.
TEST_F(SceneWriterRoundTrip, PolygonsArriveAsPointsLinesAndTriangles) {
    // The expected number of faces with 1, 2 and 3 corners after the importer triangulates and
    // sorts by primitive type.
    struct Case {
        const char* name;
        std::vector<std::vector<int>> polygons;
        unsigned points, lines, triangles;
    };
    // An n-cornered polygon becomes n - 2 triangles: a quad gives 2 and a pentagon gives 3.
    // "mixed" has a quad (2 triangles), one line and two points, giving 2, 1, 2.
    const std::vector<Case> cases = {
        {"triangle", {{0, 1, 2}}, 0, 0, 1},
        {"quad", {{0, 1, 2, 3}}, 0, 0, 2},
        {"pentagon", {{0, 1, 2, 3, 4}}, 0, 0, 3},
        {"twoQuads", {{0, 1, 2, 3}, {4, 5, 6, 7}}, 0, 0, 4},
        {"point", {{5}}, 1, 0, 0},
        {"line", {{1, 6}}, 0, 1, 0},
        {"mixed", {{0, 1, 2, 3}, {4, 5}, {6}, {7}}, 2, 1, 2},
    };
    Scene scene;
    for (const Case& c : cases) {
        Mesh mesh;
        // A convex octagon, so no triangle of any case is degenerate.
        for (int corner = 0; corner < 8; ++corner)
            mesh.positions.push_back({std::cos(corner * pi / 4), std::sin(corner * pi / 4), 0.0f});
        mesh.polygons = c.polygons;
        // The mesh index is read before the mesh is appended, so it equals the new mesh's position
        // and each node holds exactly its own mesh.
        scene.nodes.push_back(leaf(c.name, {static_cast<int>(scene.meshes.size())}));
        scene.meshes.push_back(mesh);
    }
    const aiScene* imported = roundTrip(scene);
    ASSERT_NE(imported, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // operator[] inserts a zero entry for 1, 2 and 3 when those counts are checked below. So
        // size() is above 3 only if faces with some other number of corners arrived.
        std::map<unsigned, unsigned> facesByCorners;
        unsigned meshCount = 0;
        for (const aiMesh* mesh : meshesOf(*imported, node(*imported, c.name))) {
            ++meshCount;
            for (unsigned f = 0; f < mesh->mNumFaces; ++f) ++facesByCorners[mesh->mFaces[f].mNumIndices];
        }
        EXPECT_EQ(facesByCorners[1], c.points);
        EXPECT_EQ(facesByCorners[2], c.lines);
        EXPECT_EQ(facesByCorners[3], c.triangles);
        EXPECT_EQ(facesByCorners.size(), 3u) << "faces of another size";
        // Each bool counts as 0 or 1: a single-type case expects one mesh, and "mixed" expects
        // three.
        EXPECT_EQ(meshCount, (c.points > 0) + (c.lines > 0) + (c.triangles > 0));
    }
}

TEST_F(SceneWriterRoundTrip, VertexAttributesArrivePerVertex) {
    Mesh mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    mesh.polygons = {{0, 1, 2, 3}};
    // Tilted normals, unlike the ones the importer would make up for a flat quad.
    mesh.normals = {{0.6f, 0, 0.8f}, {0, 0.6f, 0.8f}, {-0.6f, 0, 0.8f}, {0, -0.6f, 0.8f}};
    // The UVs are exact binary fractions and the colours use distinct alphas, including 0, so each
    // value can be traced to its vertex and its alpha checked.
    mesh.uvs = {{0.125f, 0.25f}, {0.875f, 0.25f}, {0.875f, 0.75f}, {0.125f, 0.75f}};
    mesh.colours = {{1, 0, 0, 1}, {0, 1, 0, 0.5f}, {0, 0, 1, 0.25f}, {0.5f, 0.5f, 0.5f, 0}};
    Scene scene;
    scene.meshes = {mesh};
    scene.nodes = {leaf("quad", {0})};

    const aiScene* imported = roundTrip(scene);
    ASSERT_NE(imported, nullptr);
    const std::vector<const aiMesh*> meshes = meshesOf(*imported, node(*imported, "quad"));
    ASSERT_EQ(meshes.size(), 1u);
    const aiMesh& result = *meshes[0];
    ASSERT_EQ(result.mNumVertices, 4u);
    ASSERT_TRUE(result.HasNormals());
    ASSERT_TRUE(result.HasTextureCoords(0));
    ASSERT_TRUE(result.HasVertexColors(0));
    for (unsigned v = 0; v < result.mNumVertices; ++v) {
        // Vertices may come back in another order; the position tells which one it is.
        const aiVector3D& p = result.mVertices[v];
        // An exact linear search is enough because the four written positions are distinct small
        // whole numbers. The loop ends at size() when no written position matches.
        size_t source = 0;
        while (source < mesh.positions.size() &&
               p != aiVector3D(mesh.positions[source][0], mesh.positions[source][1], mesh.positions[source][2]))
            ++source;
        ASSERT_LT(source, mesh.positions.size()) << "a vertex that was not written";
        SCOPED_TRACE(source);
        // EXPECT_FLOAT_EQ allows a few units in the last place, enough to absorb any
        // renormalisation of the already unit-length normals.
        for (int axis = 0; axis < 3; ++axis) EXPECT_FLOAT_EQ(result.mNormals[v][axis], mesh.normals[source][axis]);
        EXPECT_FLOAT_EQ(result.mTextureCoords[0][v].x, mesh.uvs[source][0]);
        EXPECT_FLOAT_EQ(result.mTextureCoords[0][v].y, mesh.uvs[source][1]);
        const aiColor4D& colour = result.mColors[0][v];
        // Colours are compared exactly, alpha included.
        EXPECT_EQ(colour, aiColor4D(mesh.colours[source][0], mesh.colours[source][1], mesh.colours[source][2],
                                    mesh.colours[source][3]));
    }
}

Material material(const std::string& name, Vec3 diffuse, const std::string& texture) {
    Material m;
    m.name = name;
    m.diffuse = diffuse;
    m.diffuseTexture = texture;
    return m;
}

// A single triangle on the given material index; the test below also passes -1 to leave a mesh
// without one of the written materials.
Mesh triangle(int materialIndex) {
    Mesh mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.polygons = {{0, 1, 2}};
    mesh.material = materialIndex;
    return mesh;
}

TEST_F(SceneWriterRoundTrip, MaterialPropertiesAndTexturePathArrive) {
    // The backslash path is expected back byte for byte, with no separator conversion.
    Material full = material("full", {0.5f, 0.25f, 0.125f}, "textures\\rings.png");
    // diffuse, specular and ambient are read back below through operator*, so they are set by
    // assigning a whole Vec3.
    full.specular = Vec3{0.1f, 0.2f, 0.3f};
    full.ambient = Vec3{0.05f, 0.06f, 0.07f};
    full.shininess = 42.5f;
    full.shininessStrength = 0.75f;
    Scene scene;
    scene.materials = {full};
    scene.meshes = {triangle(0)};
    scene.nodes = {leaf("holder", {0})};

    const aiScene* imported = roundTrip(scene);
    ASSERT_NE(imported, nullptr);
    const aiMesh& mesh = *meshesOf(*imported, node(*imported, "holder")).at(0);
    const aiMaterial* result = imported->mMaterials[mesh.mMaterialIndex];
    EXPECT_EQ(materialName(*imported, mesh), "full");

    struct ColourCase {
        const char* key;
        Vec3 expected;
    };
    for (const ColourCase& c : {ColourCase{"$clr.diffuse", *full.diffuse}, ColourCase{"$clr.specular", *full.specular},
                                ColourCase{"$clr.ambient", *full.ambient}}) {
        SCOPED_TRACE(c.key);
        aiColor4D colour;
        ASSERT_EQ(aiGetMaterialColor(result, c.key, 0, 0, &colour), aiReturn_SUCCESS);
        // The writer's three components are expected with alpha 1.
        EXPECT_EQ(colour, aiColor4D(c.expected[0], c.expected[1], c.expected[2], 1.0f));
    }
    struct FloatCase {
        const char* key;
        float expected;
    };
    for (const FloatCase& c : {FloatCase{"$mat.shininess", 42.5f}, FloatCase{"$mat.shinpercent", 0.75f}}) {
        SCOPED_TRACE(c.key);
        float value = 0;
        // count is passed in as the capacity of the value array and is written back by the call.
        unsigned count = 1;
        ASSERT_EQ(aiGetMaterialFloatArray(result, c.key, 0, 0, &value, &count), aiReturn_SUCCESS);
        // Compared exactly; 42.5 and 0.75 are both exact in binary, so nothing should be lost.
        EXPECT_EQ(value, c.expected);
    }
    aiString texture;
    ASSERT_EQ(aiGetMaterialTexture(result, aiTextureType_DIFFUSE, 0, &texture), aiReturn_SUCCESS);
    EXPECT_STREQ(texture.C_Str(), "textures\\rings.png");
}

// Materials shared by meshes and nodes, a texture shared by materials, and several meshes with
// different materials (or none) on one node.
TEST_F(SceneWriterRoundTrip, MeshesGetTheirOwnMaterials) {
    Scene scene;
    // Red and green name the same texture path; blue has none.
    scene.materials = {material("red", {1, 0, 0}, "textures\\shared.png"),
                       material("green", {0, 1, 0}, "textures\\shared.png"), material("blue", {0, 0, 1}, "")};
    // Mesh 1 has material -1. Meshes 0 and 3 share blue, and mesh 2 is red.
    scene.meshes = {triangle(2), triangle(-1), triangle(0), triangle(2), triangle(1)};
    // "other" lists mesh 4 before mesh 2, and mesh 2 sits on both nodes. This checks that a mesh
    // can be shared and that a node keeps its own order.
    scene.nodes = {leaf("several", {0, 1, 2, 3}), leaf("other", {4, 2})};

    const aiScene* imported = roundTrip(scene);
    ASSERT_NE(imported, nullptr);
    struct Case {
        const char* node;
        std::vector<std::string> materials;
    };
    // Marks the mesh written with -1. The test only requires that it does not get one of the named
    // materials, whatever material the importer gives it instead.
    const std::string none = "";
    for (const Case& c : {Case{"several", {"blue", none, "red", "blue"}}, Case{"other", {"green", "red"}}}) {
        SCOPED_TRACE(c.node);
        const std::vector<const aiMesh*> meshes = meshesOf(*imported, node(*imported, c.node));
        ASSERT_EQ(meshes.size(), c.materials.size());
        for (size_t i = 0; i < meshes.size(); ++i) {
            const std::string name = materialName(*imported, *meshes[i]);
            if (c.materials[i].empty())
                EXPECT_TRUE(name != "red" && name != "green" && name != "blue") << name;
            else
                EXPECT_EQ(name, c.materials[i]) << "mesh " << i;
        }
    }

    // Only materials reporting a diffuse texture enter the map, so blue and any material the
    // importer adds are absent from it.
    std::map<std::string, std::string> textureByMaterial;
    for (unsigned i = 0; i < imported->mNumMaterials; ++i) {
        aiString texture;
        if (aiGetMaterialTexture(imported->mMaterials[i], aiTextureType_DIFFUSE, 0, &texture) == aiReturn_SUCCESS)
            textureByMaterial[imported->mMaterials[i]->GetName().C_Str()] = texture.C_Str();
    }
    const std::map<std::string, std::string> expected = {{"red", "textures\\shared.png"},
                                                         {"green", "textures\\shared.png"}};
    EXPECT_EQ(textureByMaterial, expected);
    const std::string text = writeFbx(scene);
    // find and rfind are equal when the text contains exactly one such line, or none; the importer
    // check above has already shown the texture is present.
    EXPECT_EQ(text.find("\tTexture: "), text.rfind("\tTexture: ")) << "one texture object per path";
}

TEST_F(SceneWriterRoundTrip, CamerasAndLightsSitOnTheirNodes) {
    struct CameraCase {
        const char* node;
        float degrees;
    };
    struct LightCase {
        const char* node;
        Vec3 colour;
        float intensity;
    };
    const std::vector<CameraCase> cameras = {{"wide", 90.0f}, {"normal", 45.0f}, {"narrow", 12.5f}};
    const std::vector<LightCase> lights = {
        {"full", {1, 0.5f, 0.25f}, 100}, {"dim", {1, 1, 1}, 25}, {"bright", {0.5f, 0.25f, 1}, 200}};
    Scene scene;
    Node rig = leaf("rig");
    for (size_t i = 0; i < cameras.size(); ++i) {
        // The camera and light names differ from their nodes on purpose, which is what lets the
        // lookups below confirm that names come from the nodes.
        scene.cameras.push_back({std::string("camera") + cameras[i].node, cameras[i].degrees});
        Node n = leaf(cameras[i].node);
        n.camera = static_cast<int>(i);
        // Every camera node is moved 2 along y and by its index along x, so "narrow" (index 2)
        // should report an x translation of 2.
        n.translation = {static_cast<float>(i), 2, 3};
        rig.children.push_back(n);
    }
    for (size_t i = 0; i < lights.size(); ++i) {
        scene.lights.push_back({std::string("light") + lights[i].node, lights[i].colour, lights[i].intensity});
        Node n = leaf(lights[i].node);
        n.light = static_cast<int>(i);
        rig.children.push_back(n);
    }
    scene.nodes = {rig};

    const aiScene* imported = roundTrip(scene);
    ASSERT_NE(imported, nullptr);
    // The importer names cameras and lights after the nodes that carry them.
    std::map<std::string, const aiCamera*> importedCameras;
    for (unsigned i = 0; i < imported->mNumCameras; ++i)
        importedCameras[imported->mCameras[i]->mName.C_Str()] = imported->mCameras[i];
    ASSERT_EQ(importedCameras.size(), cameras.size());
    for (const CameraCase& c : cameras) {
        SCOPED_TRACE(c.node);
        ASSERT_EQ(importedCameras.count(c.node), 1u);
        // Written in degrees and reported in radians: for example, 90 should come back as about
        // 1.5708.
        EXPECT_FLOAT_EQ(importedCameras[c.node]->mHorizontalFOV, c.degrees * pi / 180.0f);
    }
    EXPECT_FLOAT_EQ(node(*imported, "narrow").mTransformation.a4, 2.0f);

    std::map<std::string, const aiLight*> importedLights;
    for (unsigned i = 0; i < imported->mNumLights; ++i)
        importedLights[imported->mLights[i]->mName.C_Str()] = imported->mLights[i];
    ASSERT_EQ(importedLights.size(), lights.size());
    for (const LightCase& c : lights) {
        SCOPED_TRACE(c.node);
        ASSERT_EQ(importedLights.count(c.node), 1u);
        const aiColor3D& diffuse = importedLights[c.node]->mColorDiffuse;
        // The diffuse colour is expected to be the colour scaled by intensity / 100. "dim" at 25
        // gives 0.25 in each channel; "bright" at 200 gives (1, 0.5, 2).
        EXPECT_FLOAT_EQ(diffuse.r, c.colour[0] * c.intensity / 100.0f);
        EXPECT_FLOAT_EQ(diffuse.g, c.colour[1] * c.intensity / 100.0f);
        EXPECT_FLOAT_EQ(diffuse.b, c.colour[2] * c.intensity / 100.0f);
    }
}

// Uses mesh-to-material references in reverse order, a node holding two meshes, and a camera on a
// child. Writing the scene and an exact copy of it must give identical text.
TEST(SceneWriter, SameSceneGivesSameText) {
    Scene scene;
    scene.materials = {material("a", {1, 0, 0}, "t\\a.png"), material("b", {0, 1, 0}, "t\\b.png")};
    scene.meshes = {triangle(1), triangle(0)};
    scene.cameras = {{"c", 50}};
    Node top = leaf("top", {0, 1});
    top.children = {leaf("below", {1})};
    top.children[0].camera = 0;
    scene.nodes = {top};
    const Scene copy = scene;
    EXPECT_EQ(writeFbx(scene), writeFbx(copy));
}

// Each case breaks one reference or count in a baseline that is first shown to write without
// throwing. The throw is therefore caused by that one change.
TEST(SceneWriter, RefusesInconsistentScenes) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, because lambdas without captures convert to one.
        void (*spoil)(Scene&);
    };
    const std::vector<Case> cases = {
        {"mesh index", [](Scene& s) { s.nodes[0].meshes = {1}; }},
        {"vertex index",
         [](Scene& s) {
             // The baseline triangle has three vertices, so index 3 is out of range.
             s.meshes[0].polygons = {{0, 1, 3}};
         }},
        {"empty polygon", [](Scene& s) { s.meshes[0].polygons.push_back({}); }},
        {"normal count",
         [](Scene& s) {
             // One normal for three vertices; the uv and colour cases below break their counts the
             // same way.
             s.meshes[0].normals = {{0, 0, 1}};
         }},
        {"uv count",
         [](Scene& s) {
             s.meshes[0].uvs = {{0, 0}};
         }},
        {"colour count",
         [](Scene& s) {
             s.meshes[0].colours = {{0, 0, 0, 1}};
         }},
        {"material index", [](Scene& s) { s.meshes[0].material = 1; }},
        {"camera index", [](Scene& s) { s.nodes[0].camera = 0; }},
        {"light index", [](Scene& s) { s.nodes[0].light = 0; }},
        {"quote in a name", [](Scene& s) { s.nodes[0].name = "say \"hi\""; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.materials = {material("m", {1, 1, 1}, "")};
        scene.meshes = {triangle(0)};
        scene.nodes = {leaf("n", {0})};
        EXPECT_NO_THROW(writeFbx(scene));
        c.spoil(scene);
        EXPECT_THROW(writeFbx(scene), std::invalid_argument);
    }
}

TEST(SceneWriter, SaveReportsAnUnwritablePath) {
    Scene scene;
    scene.nodes = {leaf("n")};
    // The failure is reported through the return value rather than by throwing.
    EXPECT_FALSE(saveFbx(scene, "/nonexistent-directory/scene.fbx"));
}

}  // namespace
