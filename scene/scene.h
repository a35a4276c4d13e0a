// The scene: the imported file, its texture cache, and the clock of the camera path.
#pragma once

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <map>
#include <string>
#include <vector>

// One loaded texture: the image library's image and the GL texture made from it. An imageId of 0
// keeps no image (the texture was uploaded from a DecodedTexture).
struct TextureImage {
    unsigned imageId;
    unsigned textureName;

    TextureImage* load(const char* path);
};

// A texture file decoded as the show decodes it, ready for upload on the GL's thread: what a tool
// that loads beside its running picture reads on another thread.
struct DecodedTexture {
    int bytesPerPixel = 0;
    int width = 0;
    int height = 0;
    unsigned format = 0;
    std::vector<unsigned char> pixels;
    bool decoded = false;  // the image library read the file whole; else it is drawn as missing
};

// Decodes with the image library and lets go of its image; `largestSide` as GL_MAX_TEXTURE_SIZE
// bounds it, at most 8192. Uses no GL.
DecodedTexture decodeTexture(const char* path, int largestSide);
// Makes `texture` the picture of the GL texture `textureName` (a new name or one in use).
void uploadTexture(const DecodedTexture& texture, unsigned textureName);
// The most pixels either way a texture of the show may have in this GL context.
int largestTextureSide();

// The importer's 4x4 single-precision matrix, row-major; GL takes it transposed.
using Matrix4 = aiMatrix4x4;

bool hasTextureCoords(const aiMesh* mesh);

// The scene time over which the camera's travel stands still.
constexpr float cameraPauseBegins = 65.0f;
constexpr float cameraPauseEnds = 70.0f;

// True sends every face vertex by vertex each frame instead of replaying the meshes recorded at
// load: the reference that tests and benchmarks hold the recorded drawing to. Off by default.
void useImmediateDrawing(bool immediate);

// Loading a scene's file without touching GL, for a tool that loads it beside its running picture.
struct ImportOnly {};

class Scene {
public:
    Scene();
    // The file's checks and its import only: textureByPath names the textures, unloaded (null).
    // The uploads, applyViewAndLighting and recordMeshes follow on the GL's thread.
    explicit Scene(ImportOnly);
    // For tests: loads `adoptedForTests` (non-null, kept by the caller) as if imported.
    explicit Scene(const aiScene* adoptedForTests);

    void loadTextures();
    void applyMaterial(const aiMaterial* material);
    void drawNode(float scale, const aiNode* node);
    // Mesh `index` with its material and switches, at the present transformation, as nodes draw it.
    void drawMesh(unsigned index);
    void drawSceneFrame(float t);
    // Sets the scene clock as the show leaves it after its frames 0 to `frame` - 1, each drawn at
    // demo time n / framesPerSecond; drawing frame `frame` next goes on from there.
    void seekSceneClock(long long frame, int framesPerSecond);
    // The projection from camera 0 for the window's present size; the window's own without a camera.
    void setProjectionFromCamera();
    // That projection, then the lighting from light 0: what loading sets after the textures.
    void applyViewAndLighting();
    // Deletes the scene's GL textures and display lists and the images behind them; the scene is
    // drawn no more afterwards. The show never calls it: its scene lasts as long as the process.
    void releaseGlObjects();
    // Records each mesh's faces into a display list; needs the GL context current.
    void recordMeshes();
    // The same one mesh a call, for a program that draws frames in between; true once all are.
    bool recordNextMesh();

    Assimp::Importer importer;
    const aiScene* importedScene = nullptr;
    std::map<std::string, TextureImage*> textureByPath;
    float sceneStart = 0.0f;
    float sceneElapsed = 0.0f;
    int sceneStarted = 0;
    float cameraTravel = 0.0f;
    char scenePath[4096] = ".\\scene.fbx";

    // Why the scene could not be loaded; empty when it was. A scene that failed is never drawn.
    std::string loadFailure;

    // The display list of mesh 0, mesh i's being meshListBase + i; 0 when none were recorded.
    // Like the textures, the lists are kept until the context ends.
    unsigned meshListBase = 0;
    unsigned meshListCount = 0;

private:
    void stepSceneClock(float t);
    void gatherTexturePaths();
    void importFile();
    void nameMeshLists();

    unsigned meshesRecorded = 0;
    unsigned nextRunList = 0;
};
