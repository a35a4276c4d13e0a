/*
 * Writes small test shows into a folder: a white 4x4 PNG texture, then an FBX scene of one box, or
 * of coloured strips covering the same box, always with a camera node named viewer. Each material
 * has black diffuse and a chosen ambient, so its colour comes only from ambient light through the
 * white texture. Both writers hand the scene to saveWithCamera, which adds the camera and saves it
 * only if the texture file exists.
 */
#include "tests/support/box_show.h"

#include "tests/support/test_images.h"

#include <filesystem>

namespace {

// The box spans 300 x 1800 x 150 units.
constexpr float x0 = -150, x1 = 150, y0 = -1300, y1 = 500, z0 = -150, z1 = 0;

// A plain material lit by the global ambient light alone, through a white texture.
sceneWriter::Material plainMaterial(const std::string& name, sceneWriter::Vec3 ambient) {
    sceneWriter::Material material;
    material.name = name;
    material.diffuse = sceneWriter::Vec3{0.0f, 0.0f, 0.0f};
    material.ambient = ambient;
    material.diffuseTexture = "textures/white.png";
    return material;
}

// The camera is pushed onto scene.cameras but the node uses index 0, so this relies on each
// caller's scene having no cameras yet, which holds for both callers here.
bool saveWithCamera(sceneWriter::Scene& scene, std::vector<sceneWriter::Node> nodes, const std::string& folder,
                    const std::string& sceneFile) {
    scene.cameras.push_back({"viewer", 45.0f});
    sceneWriter::Node cameraNode;
    cameraNode.name = "viewer";
    cameraNode.camera = 0;
    nodes.push_back(cameraNode);
    scene.nodes = nodes;
    // The existence check runs first, so with no texture file the scene is never written.
    return std::filesystem::exists(folder + "/textures/white.png") && sceneWriter::saveFbx(scene, folder + "/" + sceneFile);
}

}  // namespace

bool writeBoxShow(const std::string& folder, sceneWriter::Vec3 ambient, const std::string& sceneFile) {
    std::filesystem::create_directories(folder + "/textures");
    writePng(folder + "/textures/white.png", 4, 4, Pixels(4 * 4 * 3, 255));
    sceneWriter::Scene scene;
    sceneWriter::Mesh box;
    box.positions = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                     {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    // The bottom face at z0 is wound 0, 3, 2, 1, the reverse of the top face's order.
    box.polygons = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    box.material = 0;
    scene.meshes.push_back(box);
    scene.materials.push_back(plainMaterial("plain", ambient));
    sceneWriter::Node boxNode;
    boxNode.name = "box";
    boxNode.meshes = {0};
    return saveWithCamera(scene, {boxNode}, folder, sceneFile);
}

bool writeBoxShowWithMusic(const std::string& folder, const std::string& music) {
    // The error_code overload makes a failed copy, including one onto an existing file, return
    // false instead of throwing.
    std::error_code failed;
    return writeBoxShow(folder, {1.0f, 1.0f, 1.0f}) &&
           std::filesystem::copy_file(music, std::filesystem::path(folder) / "vortiq.ogg", failed);
}

bool writePanelShow(const std::string& folder, const std::vector<sceneWriter::Vec3>& ambients) {
    std::filesystem::create_directories(folder + "/textures");
    writePng(folder + "/textures/white.png", 4, 4, Pixels(4 * 4 * 3, 255));
    sceneWriter::Scene scene;
    sceneWriter::Node panels;
    panels.name = "panels";
    for (std::size_t k = 0; k < ambients.size(); ++k) {
        scene.materials.push_back(plainMaterial("colour" + std::to_string(k), ambients[k]));
        sceneWriter::Mesh mesh;
        mesh.material = static_cast<int>(k);
        scene.meshes.push_back(mesh);
        panels.meshes.push_back(static_cast<int>(k));
    }
    // Each panel is a quad wound as the box's face on its side, added to the mesh of its colour.
    auto addPanel = [&](std::size_t colour, std::vector<sceneWriter::Vec3> corners) {
        // The colour index wraps. With 3 colours, strip 0's faces use colours 0, 2, 1 and 2.
        sceneWriter::Mesh& mesh = scene.meshes[colour % ambients.size()];
        const int first = static_cast<int>(mesh.positions.size());
        mesh.positions.insert(mesh.positions.end(), corners.begin(), corners.end());
        mesh.polygons.push_back({first, first + 1, first + 2, first + 3});
    };
    constexpr float panelLength = 60.0f;
    std::size_t panel = 0;
    // 60-unit strips from y0 to y1 give 30 strips per long face, numbered 0 to 29.
    for (float ya = y0; ya < y1; ya += panelLength, ++panel) {
        const float yb = ya + panelLength;
        addPanel(panel, {{x0, ya, z0}, {x0, yb, z0}, {x1, yb, z0}, {x1, ya, z0}});
        addPanel(panel + 2, {{x0, ya, z1}, {x1, ya, z1}, {x1, yb, z1}, {x0, yb, z1}});
        addPanel(panel + 4, {{x0, ya, z0}, {x0, ya, z1}, {x0, yb, z1}, {x0, yb, z0}});
        addPanel(panel + 5, {{x1, ya, z0}, {x1, yb, z0}, {x1, yb, z1}, {x1, ya, z1}});
    }
    // End caps at y0 and y1 take colours 0 and 3, before the wrap.
    addPanel(0, {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}});
    addPanel(3, {{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}});
    return saveWithCamera(scene, {panels}, folder, "scene.fbx");
}
