// A material of the scene as fixed-function GL state, queried afresh for every mesh.
#include "scene/scene.h"

#include "platform/gl.h"
#include <assimp/material.h>

namespace {

// Binds the material's diffuse texture from the cache; without one the texture state is kept.
void bindDiffuseTexture(const aiMaterial& material,
                        const std::map<std::string, TextureImage*>& textureByPath) {
    aiString path;
    if (aiGetMaterialTexture(&material, aiTextureType_DIFFUSE, 0, &path, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr) != aiReturn_SUCCESS) {
        return;
    }
    const auto entry = textureByPath.find(path.C_Str());
    if (entry == textureByPath.end() || !entry->second) {
        return;
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, entry->second->textureName);
}

void setColour(const aiMaterial& material, const char* key, GLenum parameter,
               const aiColor4D& fallback) {
    aiColor4D colour = fallback;
    aiColor4D queried;
    if (aiGetMaterialColor(&material, key, 0, 0, &queried) == aiReturn_SUCCESS) {
        colour = queried;
    }
    glMaterialfv(GL_FRONT_AND_BACK, parameter, &colour.r);
}

bool queryFloat(const aiMaterial& material, const char* key, float& value) {
    unsigned count = 1;
    return aiGetMaterialFloatArray(&material, key, 0, 0, &value, &count) == aiReturn_SUCCESS;
}

// True only when the key is present and non-zero.
bool queryFlag(const aiMaterial& material, const char* key) {
    int value = 0;
    unsigned count = 1;
    return aiGetMaterialIntegerArray(&material, key, 0, 0, &value, &count) == aiReturn_SUCCESS &&
           value != 0;
}

// Highlights only for materials that carry both the exponent and its strength.
void setShininess(const aiMaterial& material) {
    float shininess = 0.0f;
    float strength = 0.0f;
    const bool hasShininess = queryFloat(material, "$mat.shininess", shininess);
    const bool hasStrength = queryFloat(material, "$mat.shinpercent", strength);
    if (hasShininess && hasStrength) {
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess * strength);
        return;
    }
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.0f);
    const GLfloat noSpecular[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, noSpecular);
}

}  // namespace

void Scene::applyMaterial(const aiMaterial* material) {
    if (!material) {
        return;
    }
    bindDiffuseTexture(*material, textureByPath);
    setColour(*material, "$clr.diffuse", GL_DIFFUSE, aiColor4D(0.8f, 0.8f, 0.8f, 1.0f));
    setColour(*material, "$clr.specular", GL_SPECULAR, aiColor4D(0.0f, 0.0f, 0.0f, 1.0f));
    setColour(*material, "$clr.ambient", GL_AMBIENT, aiColor4D(0.2f, 0.2f, 0.2f, 1.0f));
    setShininess(*material);
    glPolygonMode(GL_FRONT_AND_BACK, queryFlag(*material, "$mat.wireframe") ? GL_LINE : GL_FILL);
    // A non-zero "$mat.twosided" switches culling on, as the show was made to look.
    if (queryFlag(*material, "$mat.twosided")) {
        glEnable(GL_CULL_FACE);
    } else {
        glDisable(GL_CULL_FACE);
    }
}
