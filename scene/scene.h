// The scene: the imported file, its texture cache, and the clock of the camera path.
#pragma once

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <map>
#include <string>

// One loaded texture: the image library's image and the GL texture made from it.
struct TextureImage {
    unsigned imageId;
    unsigned textureName;

    TextureImage* load(const char* path);
};

// The importer's 4x4 single-precision matrix, row-major; GL takes it transposed.
using Matrix4 = aiMatrix4x4;

bool hasTextureCoords(const aiMesh* mesh);

class Scene {
public:
    Scene();

    void loadTextures();
    void applyMaterial(const aiMaterial* material);
    void drawNode(float scale, const aiNode* node);
    void drawSceneFrame(float t);

    Assimp::Importer importer;
    const aiScene* importedScene;
    std::map<std::string, TextureImage*> textureByPath;
    float sceneStart;
    float sceneElapsed;
    int sceneStarted;
    float cameraTravel;
    char scenePath[4096];

    // Why the scene could not be loaded; empty when it was. A scene that failed is never drawn.
    std::string loadFailure;
};
