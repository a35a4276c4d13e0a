// Writes scenes as ASCII FBX 7.4 files that the importer reads back: a node tree with transforms,
// meshes, materials with diffuse textures, cameras and lights. Used by the show's generator and
// by the tests' fixtures.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace sceneWriter {

using Vec2 = std::array<float, 2>;
using Vec3 = std::array<float, 3>;
using Colour = std::array<float, 4>;

struct Mesh {
    std::vector<Vec3> positions;
    std::vector<std::vector<int>> polygons;  // vertex indices, any count per polygon (1 = point, 2 = line)
    std::vector<Vec3> normals;               // one per position, or empty
    std::vector<Vec2> uvs;                   // one per position, or empty
    std::vector<Colour> colours;             // one per position, or empty
    int material = -1;                       // index into Scene::materials, -1 for none
};

struct Material {
    std::string name;
    std::optional<Vec3> diffuse;           // DiffuseColor
    std::optional<Vec3> specular;          // SpecularColor
    std::optional<Vec3> ambient;           // AmbientColor
    std::optional<float> shininess;        // ShininessExponent, read back as "$mat.shininess"
    std::optional<float> shininessStrength;  // SpecularFactor, read back as "$mat.shinpercent"
    std::string diffuseTexture;            // path exactly as written to the file; empty for none
};

// The importer names cameras and lights after the nodes that carry them; these names stay in the file only.
struct Camera {
    std::string name;
    float fieldOfViewDegrees = 45.0f;  // horizontal
};

struct Light {
    std::string name;
    Vec3 colour{1.0f, 1.0f, 1.0f};
    float intensity = 100.0f;  // percent
};

struct Node {
    std::string name;
    Vec3 translation{0.0f, 0.0f, 0.0f};
    Vec3 rotationDegrees{0.0f, 0.0f, 0.0f};  // Euler XYZ
    Vec3 scaling{1.0f, 1.0f, 1.0f};
    std::vector<int> meshes;  // indices into Scene::meshes
    int camera = -1;          // index into Scene::cameras, -1 for none
    int light = -1;           // index into Scene::lights, -1 for none
    std::vector<Node> children;
};

struct Scene {
    std::vector<Node> nodes;  // children of the file's root
    std::vector<Mesh> meshes;
    std::vector<Material> materials;
    std::vector<Camera> cameras;
    std::vector<Light> lights;
};

// The scene as the text of an ASCII FBX file; the same scene always gives the same text. Throws
// std::invalid_argument for an index out of range, an empty polygon, per-vertex data whose count
// differs from the positions', or a name or path holding a double quote.
std::string writeFbx(const Scene& scene);

// Writes writeFbx(scene) to path; false when the file cannot be written, throws as writeFbx does.
bool saveFbx(const Scene& scene, const std::string& path);

}  // namespace sceneWriter
