// In-memory scenes for the scene layer's tests, holding exactly the parts and keys a case needs.
// Every part is made with new, as the importer makes them, so the aiScene releases it.
#pragma once

#include <assimp/scene.h>

#include <memory>
#include <string>
#include <vector>

struct MeshParts {
    std::vector<aiVector3D> positions;
    std::vector<std::vector<unsigned>> faces;
    std::vector<aiVector3D> normals;   // empty: the mesh has none
    std::vector<aiVector3D> uvs;       // first texture-coordinate set; empty: none
    std::vector<aiColor4D> colours;    // first colour set; empty: none
    unsigned material = 0;
};

aiMesh* makeMesh(const MeshParts& parts);
aiNode* makeNode(const aiMatrix4x4& transform, const std::vector<unsigned>& meshes = {},
                 const std::vector<aiNode*>& children = {});

// A material carrying the given diffuse texture paths at indices 0, 1, ...
aiMaterial* makeMaterial(const std::vector<std::string>& diffuseTextures = {});

std::unique_ptr<aiScene> makeScene(aiNode* root, const std::vector<aiMesh*>& meshes = {},
                                   const std::vector<aiMaterial*>& materials = {});
void setCameras(aiScene& scene, const std::vector<aiCamera*>& cameras);
void setLights(aiScene& scene, const std::vector<aiLight*>& lights);

aiMatrix4x4 translation(float x, float y, float z);
