/*
 * Builds assimp scene parts from plain vectors. Each maker allocates its part with new and copies
 * each vector into a new[] array beside its count, so the scene it ends up in holds every
 * allocation. Meshes and materials are made first and nodes are built leaves first, since each
 * node takes finished children. makeScene then joins the root, meshes and materials, and cameras
 * and lights are attached to the finished scene afterwards.
 */
#include "tests/support/scene_builder.h"

#include <assimp/material.h>

namespace {

template <typename T>
T* copyArray(const std::vector<T>& values) {
    // An empty vector gives a null pointer rather than a zero-length allocation, so an absent part
    // such as normals or children reads as null with a count of zero.
    if (values.empty()) return nullptr;
    T* array = new T[values.size()];
    std::copy(values.begin(), values.end(), array);
    return array;
}

}  // namespace

aiMesh* makeMesh(const MeshParts& parts) {
    auto* mesh = new aiMesh();
    mesh->mNumVertices = static_cast<unsigned>(parts.positions.size());
    mesh->mVertices = copyArray(parts.positions);
    mesh->mNormals = copyArray(parts.normals);
    mesh->mTextureCoords[0] = copyArray(parts.uvs);
    // The texture coordinates are kept in aiVector3D, and two components mark them as 2D; the
    // count is zero when there is no set.
    mesh->mNumUVComponents[0] = parts.uvs.empty() ? 0 : 2;
    mesh->mColors[0] = copyArray(parts.colours);
    mesh->mNumFaces = static_cast<unsigned>(parts.faces.size());
    mesh->mFaces = parts.faces.empty() ? nullptr : new aiFace[parts.faces.size()];
    for (size_t f = 0; f < parts.faces.size(); ++f) {
        mesh->mFaces[f].mNumIndices = static_cast<unsigned>(parts.faces[f].size());
        // Each face gets its own index array, so faces may differ in size: a triangle holds 3
        // indices and a quad holds 4.
        mesh->mFaces[f].mIndices = copyArray(parts.faces[f]);
    }
    mesh->mMaterialIndex = parts.material;
    return mesh;
}

aiNode* makeNode(const aiMatrix4x4& transform, const std::vector<unsigned>& meshes,
                 const std::vector<aiNode*>& children) {
    auto* node = new aiNode();
    node->mTransformation = transform;
    node->mNumMeshes = static_cast<unsigned>(meshes.size());
    node->mMeshes = copyArray(meshes);
    node->mNumChildren = static_cast<unsigned>(children.size());
    node->mChildren = copyArray(children);
    // Children take this node as their parent here, which is why they must exist before the node
    // that holds them.
    for (aiNode* child : children) child->mParent = node;
    return node;
}

aiMaterial* makeMaterial(const std::vector<std::string>& diffuseTextures) {
    auto* material = new aiMaterial();
    for (unsigned i = 0; i < diffuseTextures.size(); ++i) {
        const aiString path(diffuseTextures[i]);
        // Each path goes under the diffuse texture key at index i, so the first path is texture 0
        // and the second is texture 1.
        material->AddProperty(&path, AI_MATKEY_TEXTURE_DIFFUSE(i));
    }
    return material;
}

std::unique_ptr<aiScene> makeScene(aiNode* root, const std::vector<aiMesh*>& meshes,
                                   const std::vector<aiMaterial*>& materials) {
    // The scene takes the root and the pointers in meshes and materials; only the vectors' storage
    // is copied.
    auto scene = std::make_unique<aiScene>();
    scene->mRootNode = root;
    scene->mNumMeshes = static_cast<unsigned>(meshes.size());
    scene->mMeshes = copyArray(meshes);
    scene->mNumMaterials = static_cast<unsigned>(materials.size());
    scene->mMaterials = copyArray(materials);
    return scene;
}

void setCameras(aiScene& scene, const std::vector<aiCamera*>& cameras) {
    scene.mNumCameras = static_cast<unsigned>(cameras.size());
    scene.mCameras = copyArray(cameras);
}

void setLights(aiScene& scene, const std::vector<aiLight*>& lights) {
    scene.mNumLights = static_cast<unsigned>(lights.size());
    scene.mLights = copyArray(lights);
}

aiMatrix4x4 translation(float x, float y, float z) {
    // The matrix starts as aiMatrix4x4's default identity, and only the fourth column is set,
    // giving a translation by (x, y, z).
    aiMatrix4x4 matrix;
    matrix.a4 = x;
    matrix.b4 = y;
    matrix.c4 = z;
    return matrix;
}
