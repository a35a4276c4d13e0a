#include "tests/support/box_show.h"

#include "tests/support/test_images.h"

#include <filesystem>

bool writeBoxShow(const std::string& folder, sceneWriter::Vec3 ambient, const std::string& sceneFile) {
    std::filesystem::create_directories(folder + "/textures");
    writePng(folder + "/textures/white.png", 4, 4, Pixels(4 * 4 * 3, 255));
    sceneWriter::Scene scene;
    sceneWriter::Mesh box;
    const float x0 = -150, x1 = 150, y0 = -1300, y1 = 500, z0 = -150, z1 = 0;
    box.positions = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                     {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    box.polygons = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    box.material = 0;
    scene.meshes.push_back(box);
    sceneWriter::Material material;
    material.name = "plain";
    material.diffuse = sceneWriter::Vec3{0.0f, 0.0f, 0.0f};
    material.ambient = ambient;
    material.diffuseTexture = "textures/white.png";
    scene.materials.push_back(material);
    scene.cameras.push_back({"viewer", 45.0f});
    sceneWriter::Node boxNode;
    boxNode.name = "box";
    boxNode.meshes = {0};
    sceneWriter::Node cameraNode;
    cameraNode.name = "viewer";
    cameraNode.camera = 0;
    scene.nodes = {boxNode, cameraNode};
    return std::filesystem::exists(folder + "/textures/white.png") && sceneWriter::saveFbx(scene, folder + "/" + sceneFile);
}
