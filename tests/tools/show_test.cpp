// The show's scene as the program meets it: generated into a fresh folder by vortiq-show,
// imported with the program's post-processing flags, its textures found the way the program's
// platform finds them, and frames drawn through the real scene layer along the camera path.
#include "platform/paths.h"
#include "scene/scene.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/working_directory.h"
#include "window/gl_window.h"

#include <GL/gl.h>
#include <IL/il.h>
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The same post-processing flags as in the scene writer test, so this test imports the show's
// scene the way that test imports its own.
constexpr unsigned importFlags = 0x79ACB;
// 5 MiB for the whole show folder; the budget test below subtracts the music's share from it.
constexpr std::uintmax_t showBudgetBytes = 5u * 1024 * 1024;
// The music shares the show folder; the scene and its textures leave it this much room.
constexpr std::uintmax_t musicAllowanceBytes = 2u * 1024 * 1024;
constexpr unsigned faceBudget = 60000;

// Runs the generator whose path is compiled in as SHOW_GENERATOR. The folder is wrapped in single
// quotes so a path with spaces reaches it as one argument; a nonzero exit status fails the test.
void generate(const fs::path& folder) {
    const std::string command = std::string(SHOW_GENERATOR) + " '" + folder.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Returns paths relative to the folder, sorted, so the listings of two folders can be compared
// entry by entry.
std::vector<fs::path> filesUnder(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder));
    std::sort(files.begin(), files.end());
    return files;
}

std::string contents(const fs::path& path) {
    // Read in binary mode so the bytes are compared exactly as stored.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string diffuseTexture(const aiMaterial& material) {
    aiString path;
    // Returns an empty string when the material has no diffuse texture; the callers below use that
    // to skip untextured materials.
    if (aiGetMaterialTexture(&material, aiTextureType_DIFFUSE, 0, &path) != aiReturn_SUCCESS) return {};
    return path.C_Str();
}

bool hasFloat(const aiMaterial& material, const char* key) {
    float value = 0.0f;
    // count tells the call how many floats value can hold.
    unsigned count = 1;
    return aiGetMaterialFloatArray(&material, key, 0, 0, &value, &count) == aiReturn_SUCCESS;
}

// A node and the transformation from its space to the scene's, in the order the program draws.
struct PlacedNode {
    const aiNode* node;
    // Multiplying a node-space point by this matrix gives its position in scene space.
    aiMatrix4x4 toScene;
    // The root has depth 0 and its children depth 1.
    int depth;
};

// Visits a parent before its children, and the children in order. The parent's matrix is
// multiplied on the left so the result maps from the node's space to the scene's.
void placeNodes(const aiNode* node, const aiMatrix4x4& parent, int depth, std::vector<PlacedNode>& out) {
    const aiMatrix4x4 toScene = parent * node->mTransformation;
    out.push_back({node, toScene, depth});
    for (unsigned i = 0; i < node->mNumChildren; ++i) placeNodes(node->mChildren[i], toScene, depth + 1, out);
}

// The program's camera path: its travel halts from 65 s to 70 s of scene time.
float travelAt(float t) { return t < 65.0f ? t : t <= 70.0f ? 65.0f : t - 5.0f; }

aiVector3D eyeAt(float t) {
    // The eye sways ±50 along x with a period of 4π, about 12.6 s. It drops 10 along y per unit of
    // travel and stays at z = -100.
    return {50.0f * static_cast<float>(std::sin(0.5f * t)), -80.0f - 10.0f * travelAt(t), -100.0f};
}

// The centre moves along y with the eye, so it always stays 160 ahead in y and 100 ahead in z.
aiVector3D centreAt(float t) { return {1.0f, 80.0f - 10.0f * travelAt(t), 0.0f}; }

// One decoded texture as GL receives it: RGB rows in the order the image library gives them.
struct Texture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    // The darkest channel of the four texels that linear filtering with repeat blends at the
    // texture coordinate the program sends for (u, v), that is (u, 1 - v).
    float darkestAround(float u, float v) const {
        // Texel centres lie at half-integer positions, so subtracting 0.5 puts floor() on the
        // lower of the two texels blended on each axis. For example, (0, 1) gives x = y = -0.5,
        // which selects texels -1 and 0 on both axes.
        const float x = u * width - 0.5f, y = (1.0f - v) * height - 0.5f;
        float darkest = 1.0f;
        for (int dy = 0; dy <= 1; ++dy)
            for (int dx = 0; dx <= 1; ++dx) {
                // C++'s % keeps the sign of a negative operand, so the value is wrapped twice. For
                // example, (-1 % 256 + 256) % 256 = 255, the texel that repeat wrapping blends in.
                const int tx = ((static_cast<int>(std::floor(x)) + dx) % width + width) % width;
                const int ty = ((static_cast<int>(std::floor(y)) + dy) % height + height) % height;
                for (int c = 0; c < 3; ++c)
                    darkest = std::min(darkest, rgb[(static_cast<std::size_t>(ty) * width + tx) * 3 + c] / 255.0f);
            }
        return darkest;
    }
};

// If loading or conversion fails, the result has width 0 and no data. Callers check the width
// before sampling, because darkestAround would otherwise divide by zero.
Texture decode(const std::string& path) {
    ilInit();
    const ILuint image = ilGenImage();
    ilBindImage(image);
    Texture texture;
    if (ilLoadImage(path.c_str()) && ilConvertImage(IL_RGB, IL_UNSIGNED_BYTE)) {
        texture.width = ilGetInteger(IL_IMAGE_WIDTH);
        texture.height = ilGetInteger(IL_IMAGE_HEIGHT);
        const ILubyte* data = ilGetData();
        texture.rgb.assign(data, data + static_cast<std::size_t>(texture.width) * texture.height * 3);
    }
    ilDeleteImage(image);
    return texture;
}

// SetUp generates a fresh show, makes its folder the working directory so relative texture paths
// resolve from there, imports the scene and records every node's placement.
class ShowScene : public ::testing::Test {
protected:
    void SetUp() override {
        generate(folder.path());
        fs::current_path(folder.path());
        // The relative name only resolves after the working directory has been changed.
        scene = importer.ReadFile("scene.fbx", importFlags);
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        // Every test reads nodes in this order, which is the order drawnMeshes reports meshes in.
        placeNodes(scene->mRootNode, aiMatrix4x4(), 0, nodes);
    }

    const aiMaterial& materialOf(const aiMesh& mesh) const { return *scene->mMaterials[mesh.mMaterialIndex]; }

    // Every mesh the program draws, in drawing order, with its node.
    std::vector<std::pair<const aiMesh*, const PlacedNode*>> drawnMeshes() const {
        std::vector<std::pair<const aiMesh*, const PlacedNode*>> meshes;
        for (const PlacedNode& placed : nodes)
            for (unsigned i = 0; i < placed.node->mNumMeshes; ++i)
                meshes.emplace_back(scene->mMeshes[placed.node->mMeshes[i]], &placed);
        return meshes;
    }

    // Returns the first node with that name in drawing order and throws if there is none.
    const PlacedNode& placedNamed(const char* name) const {
        for (const PlacedNode& placed : nodes)
            if (placed.node->mName == aiString(name)) return placed;
        throw std::runtime_error(std::string("no node ") + name);
    }

    // Declared first, so it is destroyed last: the importer and its scene are gone before the
    // folder is removed.
    TemporaryWorkingDirectory folder;
    Assimp::Importer importer;
    const aiScene* scene = nullptr;
    std::vector<PlacedNode> nodes;
};

TEST_F(ShowScene, HasOneCameraWithAFieldOfViewForThePathAndOneLight) {
    ASSERT_EQ(scene->mNumCameras, 1u);
    EXPECT_EQ(scene->mNumLights, 1u);
    // 57.29578 is the number of degrees in one radian.
    const float degrees = scene->mCameras[0]->mHorizontalFOV * 57.29578f;
    // The path looks 58 degrees up; a field much narrower than 50 degrees loses the sway's
    // sideways content, much wider than 70 bends the shaft out of shape.
    EXPECT_GT(degrees, 50.0f);
    EXPECT_LT(degrees, 70.0f);
}

TEST_F(ShowScene, EveryTextureNamedIsFoundAndDecodesToAPowerOfTwoSize) {
    std::set<std::string> paths;
    for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
        const std::string path = diffuseTexture(*scene->mMaterials[i]);
        if (!path.empty()) paths.insert(path);
    }
    ASSERT_GE(paths.size(), 5u);
    for (const std::string& path : paths) {
        // Resolves the path the way the program's platform does; an empty result means the file
        // was not found.
        const std::string found = findPlatformFile(path.c_str());
        ASSERT_FALSE(found.empty()) << path;
        const Texture texture = decode(found);
        // Width and height are checked independently, so 256 by 512 also passes.
        EXPECT_TRUE(texture.width == 256 || texture.width == 512) << path << " is " << texture.width << " wide";
        EXPECT_TRUE(texture.height == 256 || texture.height == 512) << path << " is " << texture.height << " high";
    }
}

TEST_F(ShowScene, TexturePathsAreWrittenTheWindowsWayWithOneInAnotherCase) {
    int caseOnly = 0;
    for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
        std::string path = diffuseTexture(*scene->mMaterials[i]);
        if (path.empty()) continue;
        // Only backslashes are allowed as separators.
        EXPECT_NE(path.find('\\'), std::string::npos) << path;
        EXPECT_EQ(path.find('/'), std::string::npos) << path;
        std::replace(path.begin(), path.end(), '\\', '/');
        // Counts paths whose slash form does not exist as written but which the platform lookup
        // still finds from the original backslash form.
        if (!fs::exists(path) && !findPlatformFile(diffuseTexture(*scene->mMaterials[i]).c_str()).empty()) ++caseOnly;
    }
    EXPECT_GT(caseOnly, 0) << "no texture path that only a case-blind lookup finds";
}

TEST_F(ShowScene, FolderHoldsOnlyTheSceneAndTheTexturesItNames) {
    std::set<std::string> named;
    for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
        const std::string path = diffuseTexture(*scene->mMaterials[i]);
        // Uses the on-disk name the lookup found, made relative to the folder, so it matches the
        // listing below even when the case differs.
        if (!path.empty()) named.insert(fs::relative(findPlatformFile(path.c_str()), fs::current_path()).string());
    }
    std::set<std::string> expected(named);
    expected.insert("scene.fbx");
    std::set<std::string> present;
    for (const fs::path& file : filesUnder(fs::current_path())) present.insert(file.string());
    // Comparing whole sets fails on a stray file as well as a missing one.
    EXPECT_EQ(present, expected);
}

TEST_F(ShowScene, UsesEveryFeatureTheProgramDraws) {
    std::map<std::string, int> materialsByTexture;
    for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
        const std::string path = diffuseTexture(*scene->mMaterials[i]);
        if (!path.empty()) ++materialsByTexture[path];
    }
    // True when some texture path is named by more than one material.
    const auto sharedTexture = [&] {
        return std::any_of(materialsByTexture.begin(), materialsByTexture.end(),
                           [](const auto& e) { return e.second > 1; });
    };
    const auto anyMaterial = [&](const std::function<bool(const aiMaterial&)>& test) {
        for (unsigned i = 0; i < scene->mNumMaterials; ++i)
            if (test(*scene->mMaterials[i])) return true;
        return false;
    };
    // An untextured material whose diffuse colour has unequal channels, so it is not a shade of
    // grey.
    const auto untexturedColoured = [](const aiMaterial& m) {
        aiColor4D colour;
        return diffuseTexture(m).empty() && aiGetMaterialColor(&m, "$clr.diffuse", 0, 0, &colour) == aiReturn_SUCCESS &&
               (colour.r != colour.g || colour.g != colour.b);
    };
    // Requires both shininess values and a specular colour that is not black.
    const auto specular = [](const aiMaterial& m) {
        aiColor4D colour;
        return hasFloat(m, "$mat.shininess") && hasFloat(m, "$mat.shinpercent") &&
               aiGetMaterialColor(&m, "$clr.specular", 0, 0, &colour) == aiReturn_SUCCESS &&
               colour.r + colour.g + colour.b > 0.0f;
    };
    const auto vertexColours = [&] {
        for (const auto& [mesh, placed] : drawnMeshes())
            if (mesh->HasVertexColors(0)) return true;
        return false;
    };
    // A child both turned and scaled inside a parent that is turned too, three or more levels down.
    const auto nestedTransforms = [&] {
        for (const PlacedNode& placed : nodes) {
            if (placed.depth < 3 || !placed.node->mParent) continue;
            aiVector3D scaling, position, parentScaling, parentPosition;
            aiQuaternion rotation, parentRotation;
            placed.node->mTransformation.Decompose(scaling, rotation, position);
            placed.node->mParent->mTransformation.Decompose(parentScaling, parentRotation, parentPosition);
            // Only the x scale is checked, so unequal scaling along x alone also counts.
            const bool scaled = std::fabs(scaling.x - 1.0f) > 0.01f;
            // For a unit quaternion, w is the cosine of half the turning angle, so |w| well below
            // 1 means a real turn.
            const bool turned = std::fabs(std::fabs(rotation.w) - 1.0f) > 0.01f;
            const bool parentTurned = std::fabs(std::fabs(parentRotation.w) - 1.0f) > 0.01f;
            if (scaled && turned && parentTurned) return true;
        }
        return false;
    };
    // Each check is paired with its description, so a failed check names the missing feature.
    const std::pair<const char*, std::function<bool()>> features[] = {
        {"a texture shared by several materials", sharedTexture},
        {"an untextured material with a colour of its own", [&] { return anyMaterial(untexturedColoured); }},
        {"a textured material",
         [&] { return anyMaterial([](const aiMaterial& m) { return !diffuseTexture(m).empty(); }); }},
        {"a material with specular highlights", [&] { return anyMaterial(specular); }},
        {"a mesh with vertex colours", vertexColours},
        {"a turned and scaled child of a turned node, three levels down", nestedTransforms},
    };
    for (const auto& [name, present] : features) EXPECT_TRUE(present()) << "missing: " << name;
}

TEST_F(ShowScene, StaysWithinTheFaceAndSizeBudgets) {
    unsigned faces = 0;
    // Summed over drawn meshes, so a mesh placed on two nodes counts twice.
    for (const auto& [mesh, placed] : drawnMeshes()) faces += mesh->mNumFaces;
    std::uintmax_t bytes = 0;
    // The listed paths are relative; they resolve because the working directory is the show
    // folder.
    for (const fs::path& file : filesUnder(fs::current_path())) bytes += fs::file_size(file);
    std::printf("show scene: %u faces drawn, %ju bytes with its textures\n", faces, bytes);
    EXPECT_LT(faces, faceBudget);
    // The scene and its textures must fit in 3 MiB, leaving the music its 2 MiB.
    EXPECT_LT(bytes, showBudgetBytes - musicAllowanceBytes);
}

TEST_F(ShowScene, GeneratesTheSameBytesEveryTime) {
    // A second, independent folder, so the two runs cannot see each other's output.
    TemporaryWorkingDirectory again;
    generate(again.path());
    const std::vector<fs::path> first = filesUnder(folder.path());
    // The file lists must match before the contents are compared pairwise.
    ASSERT_EQ(filesUnder(again.path()), first);
    for (const fs::path& file : first)
        EXPECT_TRUE(contents(folder.path() / file) == contents(again.path() / file)) << file << " differs";
}

// A mesh whose material has no texture is drawn with the texture left bound and the texture
// coordinate last sent. The scene relies on that being white, so such meshes show their own colour.
TEST_F(ShowScene, UntexturedMeshesAreDrawnOverAWhiteTexel) {
    std::map<std::string, Texture> textures;
    // Decodes each path at most once and caches the result.
    const auto textureFor = [&](const std::string& path) -> const Texture& {
        auto found = textures.find(path);
        if (found == textures.end()) found = textures.emplace(path, decode(findPlatformFile(path.c_str()))).first;
        return found->second;
    };
    // At the start of a frame the texture with the greatest path is bound, at coordinate (0, 0).
    std::string boundPath;
    for (unsigned i = 0; i < scene->mNumMaterials; ++i)
        boundPath = std::max(boundPath, diffuseTexture(*scene->mMaterials[i]));
    const aiMesh* lastWithCoordinates = nullptr;
    int untextured = 0;
    for (const auto& [mesh, placed] : drawnMeshes()) {
        const std::string path = diffuseTexture(materialOf(*mesh));
        if (!path.empty()) boundPath = path;
        // A mesh counts as sending coordinates when it has normals, texture coordinates and at
        // least one vertex.
        const bool sendsCoordinates = mesh->HasNormals() && mesh->HasTextureCoords(0) && mesh->mNumVertices > 0;
        // Textured meshes change the bound texture, and coordinate-sending meshes change which
        // coordinate was sent last. Only untextured meshes that send no coordinates are checked.
        if (!path.empty() || sendsCoordinates) {
            if (sendsCoordinates) lastWithCoordinates = mesh;
            continue;
        }
        ++untextured;
        const Texture& bound = textureFor(boundPath);
        ASSERT_GT(bound.width, 0) << boundPath;
        // Any vertex of the last mesh that sent coordinates may have been sent last.
        if (!lastWithCoordinates) {
            // With no earlier coordinates the start value (0, 0) applies; passing v = 1 maps it,
            // through the 1 - v flip, to texel row coordinate 0.
            EXPECT_GT(bound.darkestAround(0.0f, 1.0f), 0.95f) << placed->node->mName.C_Str();
            continue;
        }
        for (unsigned k = 0; k < lastWithCoordinates->mNumVertices; ++k) {
            const aiVector3D& uv = lastWithCoordinates->mTextureCoords[0][k];
            // ASSERT stops at the first dark texel, because later meshes would repeat the same
            // finding.
            ASSERT_GT(bound.darkestAround(uv.x, uv.y), 0.95f)
                << placed->node->mName.C_Str() << " after a mesh whose vertex " << k << " samples a dark texel";
        }
    }
    // Ensures the loop actually checked at least one untextured mesh.
    EXPECT_GT(untextured, 0);
}

// Möller-Trumbore: the distance along the ray to the triangle, or a negative value for a miss.
float hitDistance(const aiVector3D& origin, const aiVector3D& direction, const aiVector3D& a, const aiVector3D& b,
                  const aiVector3D& c) {
    const aiVector3D ab = b - a, ac = c - a;
    const aiVector3D p = direction ^ ac;
    const float determinant = ab * p;
    // A determinant near zero means the ray runs parallel to the triangle's plane.
    if (std::fabs(determinant) < 1e-9f) return -1.0f;
    const aiVector3D s = origin - a;
    // u and v are the hit's barycentric weights; a point outside the triangle is treated as a
    // miss.
    const float u = (s * p) / determinant;
    if (u < 0.0f || u > 1.0f) return -1.0f;
    const aiVector3D q = s ^ ab;
    const float v = (direction * q) / determinant;
    if (v < 0.0f || u + v > 1.0f) return -1.0f;
    // The callers normalise the direction, so this value is a distance in scene units.
    return (ac * q) / determinant;
}

// Walks up the parent links, so a node counts as inside its own subtree.
bool insideSubtree(const aiNode* node, const aiNode* root) {
    for (; node; node = node->mParent)
        if (node == root) return true;
    return false;
}

// The title, the mandala of the pause and the end card are each seen whole and unblocked, near
// the middle of the view, over the seconds they are meant for, whatever the sway.
TEST_F(ShowScene, SetPiecesAreInClearViewWhenTheirTimeComes) {
    // Polygons are split into fans from their first corner, in scene space. Each triangle keeps
    // its node so the target's own geometry can be skipped.
    struct Triangle {
        aiVector3D a, b, c;
        const aiNode* node;
    };
    std::vector<Triangle> triangles;
    for (const auto& [mesh, placed] : drawnMeshes())
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            for (unsigned k = 2; k < face.mNumIndices; ++k)
                triangles.push_back({placed->toScene * mesh->mVertices[face.mIndices[0]],
                                     placed->toScene * mesh->mVertices[face.mIndices[k - 1]],
                                     placed->toScene * mesh->mVertices[face.mIndices[k]], placed->node});
        }
    const struct {
        const char* node;
        std::vector<float> times;
    } pieces[] = {
        {"title", {4.0f, 6.0f, 8.0f, 10.0f}}, {"mandala", {65.0f, 67.5f, 70.0f}}, {"finale", {87.0f, 89.0f, 91.0f}}};
    for (const auto& piece : pieces) {
        const PlacedNode& target = placedNamed(piece.node);
        // Only the node's first mesh is used to judge where the piece is.
        const aiMesh& mesh = *scene->mMeshes[target.node->mMeshes[0]];
        for (float t : piece.times) {
            const aiVector3D eye = eyeAt(t);
            aiVector3D forward = centreAt(t) - eye;
            forward.Normalize();
            aiVector3D middle;
            // A plain average of the vertices, not an area-weighted centre.
            for (unsigned k = 0; k < mesh.mNumVertices; ++k) middle += target.toScene * mesh.mVertices[k];
            middle /= static_cast<float>(mesh.mNumVertices);
            aiVector3D towardsMiddle = middle - eye;
            towardsMiddle.Normalize();
            // min() clamps dot products that rounding pushes just above 1, which would make acos
            // return NaN.
            EXPECT_LT(std::acos(std::min(1.0f, forward * towardsMiddle)) * 57.29578f, 15.0f)
                << piece.node << " is far from the middle of the view at " << t << " s";
            std::set<std::string> blockers;
            for (unsigned k = 0; k < mesh.mNumVertices; ++k) {
                const aiVector3D point = target.toScene * mesh.mVertices[k];
                aiVector3D direction = point - eye;
                const float distance = direction.Length();
                direction.Normalize();
                for (const Triangle& triangle : triangles) {
                    if (insideSubtree(triangle.node, target.node)) continue;
                    const float hit = hitDistance(eye, direction, triangle.a, triangle.b, triangle.c);
                    // A hit must come at least 1 unit before the vertex to count, so surfaces
                    // lying close to the vertex are not reported as blockers.
                    if (hit > 0.0f && hit < distance - 1.0f) blockers.insert(triangle.node->mName.C_Str());
                }
            }
            std::string names;
            for (const std::string& name : blockers) names += " '" + name + "'";
            EXPECT_TRUE(blockers.empty()) << piece.node << " at " << t << " s is blocked by" << names;
        }
    }
}

// Frames drawn through the program's scene layer on a 16-bit depth buffer like the program's:
// every section fills the picture, and the picture keeps changing from one to the next.
TEST_F(ShowScene, EverySectionFillsThePictureAndThePictureKeepsChanging) {
    // A small picture keeps the readback and the per-pixel loops cheap.
    constexpr int width = 320, height = 180;
    GlTestContext context(width, height);
    // Set to match the context's size.
    glWindow.width = width;
    glWindow.height = height;
    glViewport(0, 0, width, height);
    glEnable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Constructed after the GL context exists. An empty loadFailure means the scene and its
    // textures loaded.
    auto show = std::make_unique<Scene>();
    ASSERT_EQ(show->loadFailure, "");

    // One moment inside each section, including the pause at 67 s.
    const float sectionTimes[] = {2.0f, 8.0f, 15.0f, 30.0f, 45.0f, 58.0f, 67.0f, 77.0f, 88.0f};
    std::vector<unsigned char> previous;
    for (float t : sectionTimes) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        // The scene clock as the frame loop would have left it at t.
        show->sceneStarted = 1;
        show->sceneStart = 0.0f;
        show->sceneElapsed = t;
        // Travel comes from travelAt, so the frame at 67 s uses the halted camera.
        show->cameraTravel = travelAt(t);
        show->drawSceneFrame(t);
        std::vector<unsigned char> pixels(width * height * 3);
        // Packing rows with no padding makes the buffer exactly width * height * 3 bytes for any
        // width.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());

        int covered = 0;
        for (std::size_t p = 0; p < pixels.size(); p += 3)
            if (pixels[p] + pixels[p + 1] + pixels[p + 2] > 24) ++covered;
        const float coverage = static_cast<float>(covered) / (width * height);
        EXPECT_GT(coverage, 0.85f) << "the picture at " << t << " s is mostly empty";
        std::printf("%4.0f s: %3.0f%% of the picture drawn", t, coverage * 100.0f);
        if (!previous.empty()) {
            double difference = 0.0;
            // The mean absolute difference over every channel, divided by 255, gives a fraction
            // from 0 to 1; each frame must differ from the previous one by more than 0.08.
            for (std::size_t p = 0; p < pixels.size(); ++p) difference += std::abs(pixels[p] - previous[p]);
            difference /= static_cast<double>(pixels.size()) * 255.0;
            std::printf(", %3.0f%% changed since the last one", difference * 100.0);
            EXPECT_GT(difference, 0.08) << "the picture at " << t << " s hardly differs from the one before";
        }
        std::printf("\n");
        previous = pixels;
    }
}

}  // namespace
