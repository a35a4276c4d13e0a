// The texture cache: every diffuse texture the materials name, read and uploaded once.
#include "scene/scene.h"

#include "scene/texture_file_check.h"

#include <GL/gl.h>
#include <IL/il.h>
#include <assimp/material.h>

namespace {

// Records the diffuse paths of one material, up to the first missing index. The buffer is
// cleared once, so the failing query records the last path found again (or "" for none).
void gatherDiffusePaths(const aiMaterial& material, std::map<std::string, TextureImage*>& cache) {
    aiString path;
    path.Clear();
    for (unsigned index = 0;; ++index) {
        const aiReturn found = aiGetMaterialTexture(&material, aiTextureType_DIFFUSE, index, &path,
                                                    nullptr, nullptr, nullptr, nullptr, nullptr,
                                                    nullptr);
        cache[path.C_Str()] = nullptr;
        if (found != aiReturn_SUCCESS) {
            return;
        }
    }
}

void setLinearFiltering() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}

// The image library's rows are tightly packed.
void setTightUnpacking() {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
}

// Uploads the bound image as level 0 of the bound texture, first row first.
void uploadBoundImage() {
    glTexImage2D(GL_TEXTURE_2D, 0, ilGetInteger(IL_IMAGE_BPP), ilGetInteger(IL_IMAGE_WIDTH),
                 ilGetInteger(IL_IMAGE_HEIGHT), 0, ilGetInteger(IL_IMAGE_FORMAT), GL_UNSIGNED_BYTE,
                 ilGetData());
}

// Wider or taller than this is a missing texture: the GL could not take it, and nothing the show
// needs comes near it.
constexpr GLint largestTextureSide = 8192;

GLint largestSide() {
    GLint glLimit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &glLimit);
    return glLimit < largestTextureSide ? glLimit : largestTextureSide;
}

}  // namespace

void Scene::loadTextures() {
    if (importedScene->mMaterials) {
        for (unsigned i = 0; i < importedScene->mNumMaterials; ++i) {
            if (importedScene->mMaterials[i]) {
                gatherDiffusePaths(*importedScene->mMaterials[i], textureByPath);
            }
        }
    }
    // In key order, not material order.
    for (auto& [path, image] : textureByPath) {
        image = (new TextureImage())->load(path.c_str());
    }
}

TextureImage* TextureImage::load(const char* path) {
    ilInit();
    imageId = ilGenImage();
    glGenTextures(1, &textureName);
    ilBindImage(imageId);
    // A file that is refused costs its picture as a failed load does: the bound image stays empty.
    const ILenum type = textureFileType(path, largestSide());
    if (type != IL_TYPE_UNKNOWN) {
        ilLoad(type, path);
    }
    ilConvertImage(IL_RGB, IL_UNSIGNED_BYTE);
    glBindTexture(GL_TEXTURE_2D, textureName);
    setLinearFiltering();
    setTightUnpacking();
    uploadBoundImage();
    return this;
}
