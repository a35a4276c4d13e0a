// vortiq-stress-scene OUTDIR: writes a heavy scene for the frame benchmark as OUTDIR/scene.fbx
// with its textures in OUTDIR/textures: 400 spheres of 1000 triangles each (400,000 in all)
// under three levels of nodes, with six materials and every mix of normals, texture
// coordinates and vertex colours, strung along the path the show's camera sinks down.
#include "tools/scene_writer/scene_writer.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using sceneWriter::Vec3;

// The three counts multiply to 8 × 5 × 10 = 400 spheres. stressScene's `index` runs 0 to 399
// across all three loops, naming spheres and matching their mesh's position in scene.meshes.
constexpr int sections = 8;
constexpr int clustersPerSection = 5;
constexpr int spheresPerCluster = 10;
constexpr int rings = 26;     // 20 triangles at each pole and 24 x 20 quads: 1000 triangles
constexpr int segments = 20;
constexpr int textureSize = 256;
constexpr float pi = 3.14159265f;
// Sections split this time evenly. Section a is centred at 94 × (a + 0.5) / 8 s, so section 0 sits
// at 5.875 s.
constexpr float showLength = 94.0f;

// The camera starts 80 units below the origin, 100 behind it, looking up towards (1, 80, 0), and
// sinks 10 units a second.
constexpr Vec3 firstEye{0.0f, -80.0f, -100.0f};
// This is the offset from firstEye to the look target: (0, -80, -100) + (1, 160, 100) = (1, 80,
// 0).
constexpr Vec3 gaze{1.0f, 160.0f, 100.0f};
constexpr float sinkRate = 10.0f;

Vec3 plus(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 minus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 times(const Vec3& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }

Vec3 unit(const Vec3& v) { return times(v, 1.0f / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])); }

// What the camera looks at `depth` units ahead at time t, moved across the view.
Vec3 seenAt(float t, float depth, float across, float upward) {
    // up = (0, f.z, -f.y) is perpendicular to forward, since their dot product is f.y·f.z −
    // f.z·f.y = 0.
    const Vec3 forward = unit(gaze);
    const Vec3 right{1.0f, 0.0f, 0.0f};
    const Vec3 up = unit(Vec3{0.0f, forward[2], -forward[1]});
    // The eye sinks with t. At t = 5.875 its y is -80 − 58.75 = -138.75.
    const Vec3 eye = plus(firstEye, Vec3{0.0f, -sinkRate * t, 0.0f});
    return plus(plus(plus(eye, times(forward, depth)), times(right, across)), times(up, upward));
}

struct Attributes {
    bool normals;
    bool uvs;
    bool colours;
};

// Mostly lit and textured, with the rarer mixes that switch lighting and colour material.
constexpr Attributes attributeMixes[] = {
    {true, true, false}, {true, true, false}, {true, true, true},  {true, true, false},
    {true, false, false}, {false, true, true}, {true, true, false}, {false, false, false},
};

// Builds a grid of (26 + 1) × (20 + 1) = 567 vertices. Each position is its unit normal scaled by
// radius. `seed` shifts the colour wave so neighbouring spheres differ.
sceneWriter::Mesh sphere(float radius, const Attributes& with, int seed) {
    sceneWriter::Mesh mesh;
    for (int r = 0; r <= rings; ++r) {
        // Polar runs from 0 at r = 0, the top pole with y = 1, to pi at r = rings, where y = -1.
        const float polar = pi * static_cast<float>(r) / rings;
        // s reaches segments inclusive, so the seam column is repeated and u can reach 1.
        for (int s = 0; s <= segments; ++s) {
            const float azimuth = 2.0f * pi * static_cast<float>(s) / segments;
            const Vec3 n{std::sin(polar) * std::cos(azimuth), std::cos(polar),
                         std::sin(polar) * std::sin(azimuth)};
            mesh.positions.push_back(times(n, radius));
            if (with.normals) mesh.normals.push_back(n);
            if (with.uvs) {
                mesh.uvs.push_back({static_cast<float>(s) / segments, static_cast<float>(r) / rings});
            }
            if (with.colours) {
                // shade stays in [0, 1], so the other channels stay in range too: green in [0, 1],
                // blue in [0.25, 0.75].
                const float shade = 0.5f + 0.5f * std::sin(static_cast<float>(seed + r + s));
                mesh.colours.push_back({shade, 1.0f - shade, 0.5f * shade + 0.25f, 1.0f});
            }
        }
    }
    // The vertex at ring r and segment s has index r × 21 + s.
    const int row = segments + 1;
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            // At the poles a quad would have two corners in one place.
            const int a = r * row + s;
            // Ring 0's upper row all sits on the pole, so its corners a and a + 1 coincide. For
            // example r = 0, s = 0 gives {0, 22, 21}. The last ring drops a + row + 1 for the same
            // reason at the lower pole.
            if (r == 0) {
                mesh.polygons.push_back({a, a + row + 1, a + row});
            } else if (r == rings - 1) {
                mesh.polygons.push_back({a, a + 1, a + row});
            } else {
                mesh.polygons.push_back({a, a + 1, a + row + 1, a + row});
            }
        }
    }
    return mesh;
}

std::vector<sceneWriter::Material> materials() {
    std::vector<sceneWriter::Material> all;
    for (int i = 0; i < 6; ++i) {
        sceneWriter::Material m;
        m.name = "stress" + std::to_string(i);
        m.diffuse = Vec3{0.4f + 0.1f * i, 0.8f - 0.1f * i, 0.6f};
        m.ambient = Vec3{0.2f, 0.2f, 0.25f};
        if (i % 2 == 0) {
            m.specular = Vec3{0.5f, 0.5f, 0.5f};
            m.shininess = 20.0f + 10.0f * i;
            m.shininessStrength = 0.5f;
        }
        if (i < 4) m.diffuseTexture = "textures/stress" + std::to_string(i) + ".ppm";
        all.push_back(m);
    }
    return all;
}

// A checker in a colour of its own per texture, as binary PPM.
bool writeTexture(const std::filesystem::path& path, int index) {
    std::ofstream out(path, std::ios::binary);
    // The P6 header gives width, height and maximum value, followed by raw RGB bytes, three per
    // pixel.
    out << "P6\n" << textureSize << ' ' << textureSize << "\n255\n";
    for (int y = 0; y < textureSize; ++y) {
        for (int x = 0; x < textureSize; ++x) {
            // The checker uses 16-pixel squares, 16 per side of 256.
            const bool light = ((x / 16) + (y / 16)) % 2 == 0;
            const unsigned char base = light ? 230 : 60;
            // Odd indices use base as red, while even ones use 255 − base/2 (140 on light squares,
            // 225 on dark). Indices 2 and 3 also make blue follow base instead of 128, so all four
            // textures differ.
            out.put(static_cast<char>(index % 2 ? base : 255 - base / 2));
            out.put(static_cast<char>(base));
            out.put(static_cast<char>(index / 2 ? base : 128));
        }
    }
    // This is false when the file could not be opened or any put failed.
    return static_cast<bool>(out);
}

sceneWriter::Scene stressScene() {
    sceneWriter::Scene scene;
    scene.materials = materials();
    scene.cameras.push_back({"camera", 45.0f});
    scene.lights.push_back({"light", {1.0f, 0.95f, 0.9f}, 100.0f});
    // The camera and light nodes come first. Each refers to entry 0 of its own list through the
    // two fields that every section, cluster and sphere node sets to -1.
    scene.nodes.push_back({"camera", {}, {}, {1, 1, 1}, {}, 0, -1, {}});
    scene.nodes.push_back({"light", {0.0f, -300.0f, 0.0f}, {}, {1, 1, 1}, {}, -1, 0, {}});
    int index = 0;
    for (int a = 0; a < sections; ++a) {
        // Each section sits 300 units ahead of the eye at the middle of its time slice.
        const Vec3 sectionAt = seenAt(showLength * (a + 0.5f) / sections, 300.0f, 0.0f, 0.0f);
        sceneWriter::Node section{"section" + std::to_string(a), sectionAt, {0, 0, 0}, {1, 1, 1}, {}, -1, -1, {}};
        for (int b = 0; b < clustersPerSection; ++b) {
            // Cluster b takes the middle of its fifth of the section's slice. For a = 0, b = 0
            // that is 94 × 0.1 / 8 = 1.175 s. Children store offsets from their parent, so
            // clusterAt − sectionAt here and at − clusterAt below.
            const float t = showLength * (a + (b + 0.5f) / clustersPerSection) / sections;
            const Vec3 clusterAt = seenAt(t, 300.0f, 0.0f, 0.0f);
            sceneWriter::Node cluster{"cluster" + std::to_string(b), minus(clusterAt, sectionAt),
                                      {0, 0, 0}, {1, 1, 1}, {}, -1, -1, {}};
            for (int c = 0; c < spheresPerCluster; ++c, ++index) {
                const float angle = 2.0f * pi * c / spheresPerCluster;
                // Ten spheres stand 36° apart on an ellipse 110 wide and 70 high around the view
                // line. They step back from 200 to 380 units deep.
                const Vec3 at = seenAt(t, 200.0f + 20.0f * c, 110.0f * std::cos(angle), 70.0f * std::sin(angle));
                // Radius cycles 8 to 12 by index % 5, the attribute mix by index % 8 and the
                // material by index % 6. Because the cycles differ, the combinations vary across
                // spheres.
                sceneWriter::Mesh mesh = sphere(8.0f + (index % 5), attributeMixes[index % 8], index);
                mesh.material = index % static_cast<int>(scene.materials.size());
                scene.meshes.push_back(std::move(mesh));
                // The mesh list {index} is valid because exactly one mesh is pushed per index, in
                // order.
                cluster.children.push_back({"sphere" + std::to_string(index), minus(at, clusterAt),
                                            {15.0f * c, 7.0f * index, 0.0f}, {1, 1, 1}, {index}, -1, -1, {}});
            }
            // The cluster is moved into its section only after all ten spheres are added.
            section.children.push_back(std::move(cluster));
        }
        scene.nodes.push_back(std::move(section));
    }
    return scene;
}

}  // namespace

// Exits with 2 on wrong usage and 1 on any write failure. Textures are written before the scene
// that names them.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    // This also creates OUTDIR itself when it is missing.
    std::filesystem::create_directories(folder / "textures", error);
    if (error) {
        std::fprintf(stderr, "vortiq-stress-scene: cannot create %s\n", (folder / "textures").c_str());
        return 1;
    }
    // The four textures match materials 0 to 3, the only ones with diffuseTexture set.
    for (int i = 0; i < 4; ++i) {
        const std::filesystem::path path = folder / "textures" / ("stress" + std::to_string(i) + ".ppm");
        if (!writeTexture(path, i)) {
            std::fprintf(stderr, "vortiq-stress-scene: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    if (!sceneWriter::saveFbx(stressScene(), (folder / "scene.fbx").string())) {
        std::fprintf(stderr, "vortiq-stress-scene: cannot write %s\n", (folder / "scene.fbx").c_str());
        return 1;
    }
    return 0;
}
