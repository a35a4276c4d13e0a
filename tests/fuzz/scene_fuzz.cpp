// The scene harness: the bytes become scene.fbx, which the program's own loading imports (the
// Scene constructor, with its file checks, texture loading, projection and lights) and then draws
// one whole scene frame of into an offscreen GL context. A file the check calls damaged is also
// given to the importer alone: if the importer reads it, the check refused a good file.
#include "scene/scene.h"
#include "scene/scene_file_check.h"
#include "tools/scene_writer/fbx_binary.h"
#include "tests/fuzz/harness.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/test_images.h"
#include "tools/scene_writer/scene_writer.h"
#include "window/gl_window.h"

#include <GL/gl.h>
#include <IL/il.h>
#include <assimp/Importer.hpp>

namespace {

constexpr int side = 64;

// One context for the whole run: making and ending one per input wears out the GL library's
// resources after a thousand or so.
void prepare() {
    static GlTestContext context(side, side);
    static const bool prepared = [] {
        fuzzWorkingDirectory();
        writeTgaRgb("tex.tga", 2, 2, Pixels(12, 200));
        glWindow.width = side;
        glWindow.height = side;
        return true;
    }();
    (void)prepared;
}

// What the program keeps to its end: the textures and their images, and the recorded meshes
// (display lists, numbered from 1 up in a context where nothing else makes any).
void release(Scene& scene) {
    for (auto& entry : scene.textureByPath) {
        glDeleteTextures(1, &entry.second->textureName);
        ilDeleteImages(1, &entry.second->imageId);
        delete entry.second;
    }
    glDeleteLists(1, 1 << 16);
}

sceneWriter::Scene texturedScene() {
    using namespace sceneWriter;
    Mesh triangle;
    triangle.positions = {{0, 0, 0}, {4, 0, 0}, {0, 3, 0}};
    triangle.polygons = {{0, 1, 2}};
    triangle.uvs = {{0, 0}, {1, 0}, {0, 1}};
    triangle.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    triangle.material = 0;
    Mesh mixed;
    mixed.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 2}};
    mixed.polygons = {{0, 1, 2, 3}, {4}, {0, 4}};
    mixed.colours = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0.5f}, {0, 0, 0, 1}};
    mixed.material = 1;
    Material textured;
    textured.name = "textured";
    textured.diffuseTexture = "tex.tga";
    textured.diffuse = Vec3{1, 1, 1};
    textured.shininess = 20.0f;
    Material plain;
    plain.name = "plain";
    plain.specular = Vec3{1, 1, 1};
    plain.ambient = Vec3{0.2f, 0.2f, 0.2f};
    plain.shininessStrength = 0.5f;
    Node child;
    child.name = "child";
    child.translation = {1, 2, 3};
    child.rotationDegrees = {10, 20, 30};
    child.meshes = {1};
    Node body;
    body.name = "body";
    body.scaling = {2, 2, 2};
    body.meshes = {0};
    body.children = {child};
    Node eye;
    eye.name = "eye";
    eye.camera = 0;
    Node lamp;
    lamp.name = "lamp";
    lamp.light = 0;
    sceneWriter::Scene written;
    written.meshes = {triangle, mixed};
    written.materials = {textured, plain};
    written.cameras = {Camera{"eye", 60.0f}};
    written.lights = {Light{"lamp", {1.0f, 0.5f, 0.25f}, 80.0f}};
    written.nodes = {body, eye, lamp};
    return written;
}

sceneWriter::Scene chainScene(int depth) {
    sceneWriter::Node node;
    node.name = "link" + std::to_string(depth);
    node.translation = {0, 1, 0};
    for (int level = depth - 1; level > 0; --level) {
        sceneWriter::Node parent;
        parent.name = "link" + std::to_string(level);
        parent.translation = {0, 1, 0};
        parent.children = {node};
        node = parent;
    }
    sceneWriter::Scene scene;
    scene.nodes = {node};
    return scene;
}

// Refusals for what would hurt the importer (nesting, loops, expansion, overruns, inflation) are
// kept whatever it would make of the file; every other refusal must be of a file it refuses too.
bool checkRefusesAGoodFile(const std::uint8_t* data, std::size_t size) {
    const std::string refusal = sceneFileRefusal(std::string(reinterpret_cast<const char*>(data), size));
    const bool importerWouldRefuse = refusal.find("damaged") != std::string::npos || refusal.find("cut short") != std::string::npos;
    if (!importerWouldRefuse) return false;
    Assimp::Importer importer;
    return importer.ReadFileFromMemory(data, size, 0, "fbx") != nullptr;
}

// A record of every property type, arrays raw and deflated, beside the scene.
std::string everyTypeScene(const std::string& text, std::uint32_t version) {
    std::vector<fbxBinary::Record> records = fbxBinary::recordsFromText(text, true);
    records.insert(records.begin(), fbxBinary::Record{"Extras",
                       {fbxBinary::int16(3), fbxBinary::byte('Y'), fbxBinary::int32(4), fbxBinary::float32(0.5f),
                        fbxBinary::float64(0.25), fbxBinary::int64(5), fbxBinary::string("s"), fbxBinary::raw("r"),
                        fbxBinary::floatArray({1, 2}), fbxBinary::doubleArray({3}, true), fbxBinary::int64Array({4}),
                        fbxBinary::int32Array({5, 6}, true), fbxBinary::byteArray("cc"), fbxBinary::byteArray("ccc", true),
                        fbxBinary::rest("bb")},
                       {}});
    return fbxBinary::write(records, version);
}

}  // namespace

std::vector<Seed> harnessSeeds() {
    const std::string textured = sceneWriter::writeFbx(texturedScene());
    return {
        {"textured.fbx", textured},
        {"textured-7400.fbx", fbxBinary::fromText(textured, 7400)},
        {"textured-7500.fbx", fbxBinary::fromText(textured, 7500)},
        {"chain.fbx", sceneWriter::writeFbx(chainScene(20))},
        {"chain-7400.fbx", fbxBinary::fromText(sceneWriter::writeFbx(chainScene(20)), 7400)},
        {"every-type-7400.fbx", everyTypeScene(textured, 7400)},
        {"every-type-7500.fbx", everyTypeScene(textured, 7500)},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepare();
    if (checkRefusesAGoodFile(data, size)) harnessFailure("the importer reads a scene file that the check refused");
    writeInputFile("scene.fbx", data, size);
    // Each input starts from the state that a fresh context has.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    Scene scene;
    if (scene.loadFailure.empty()) {
        if (!scene.importedScene || !scene.importedScene->mRootNode) harnessFailure("a scene without a root node was accepted");
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        scene.drawSceneFrame(1.0f);
        glFinish();
    }
    release(scene);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    return 0;
}
