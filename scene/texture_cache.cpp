// The texture cache: every diffuse texture the materials name, read and uploaded once.
#include "scene/scene.h"

#include "scene/texture_file_check.h"

#include "platform/gl.h"
#include <IL/il.h>
#include <assimp/material.h>

#include <algorithm>
#include <cstdlib>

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
constexpr GLint largestAllowedSide = 8192;


// The image library's memory comes zeroed: pixels a decoder leaves unwritten (a run-length image
// may skip some) then read as the first colour, not as whatever the heap held before.
void* ILAPIENTRY zeroedAllocation(const ILsizei size) { return std::calloc(1, size); }
void ILAPIENTRY releaseAllocation(const void* block) { std::free(const_cast<void*>(block)); }

// Every pixel of a colour-indexed image names a colour of its palette: the conversion to RGB looks
// indices up unchecked.
bool paletteCoversBoundImage() {
    if (ilGetInteger(IL_IMAGE_FORMAT) != IL_COLOUR_INDEX) return true;
    const ILubyte* pixels = ilGetData();
    if (!pixels || ilGetInteger(IL_IMAGE_BPP) != 1) return false;
    const ILint colours = ilGetInteger(IL_PALETTE_NUM_COLS);
    return std::all_of(pixels, pixels + ilGetInteger(IL_IMAGE_SIZE_OF_DATA), [&](ILubyte index) { return index < colours; });
}

// A new image of the image library, bound, holding the file's picture as RGB bytes; true when the
// library read the file whole. A file that is refused costs its picture as a failed load does:
// the bound image stays empty.
ILuint decodeIntoNewImage(const char* path, int largestSide, bool& decoded) {
    ilInit();
    ilSetMemory(zeroedAllocation, releaseAllocation);
    ILuint imageId = ilGenImage();
    ilBindImage(imageId);
    const ILenum type = textureFileType(path, largestSide);
    decoded = type != IL_TYPE_UNKNOWN && ilLoad(type, path) == IL_TRUE;
    if (!paletteCoversBoundImage()) {
        // Missing as well: an empty image in its place.
        ilDeleteImages(1, &imageId);
        imageId = ilGenImage();
        ilBindImage(imageId);
        decoded = false;
    }
    ilConvertImage(IL_RGB, IL_UNSIGNED_BYTE);
    return imageId;
}

}  // namespace

int largestTextureSide() {
    GLint glLimit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &glLimit);
    return glLimit < largestAllowedSide ? glLimit : largestAllowedSide;
}

void Scene::gatherTexturePaths() {
    if (importedScene->mMaterials) {
        for (unsigned i = 0; i < importedScene->mNumMaterials; ++i) {
            if (importedScene->mMaterials[i]) {
                gatherDiffusePaths(*importedScene->mMaterials[i], textureByPath);
            }
        }
    }
}

void Scene::loadTextures() {
    gatherTexturePaths();
    // In key order, not material order.
    for (auto& [path, image] : textureByPath) {
        image = (new TextureImage())->load(path.c_str());
    }
}

TextureImage* TextureImage::load(const char* path) {
    const int largestSide = largestTextureSide();
    bool decoded = false;
    imageId = decodeIntoNewImage(path, largestSide, decoded);
    glGenTextures(1, &textureName);
    glBindTexture(GL_TEXTURE_2D, textureName);
    setLinearFiltering();
    setTightUnpacking();
    uploadBoundImage();
    return this;
}

DecodedTexture decodeTexture(const char* path, int largestSide) {
    DecodedTexture texture;
    ILuint imageId = decodeIntoNewImage(path, largestSide, texture.decoded);
    texture.bytesPerPixel = ilGetInteger(IL_IMAGE_BPP);
    texture.width = ilGetInteger(IL_IMAGE_WIDTH);
    texture.height = ilGetInteger(IL_IMAGE_HEIGHT);
    texture.format = static_cast<unsigned>(ilGetInteger(IL_IMAGE_FORMAT));
    const ILubyte* data = ilGetData();
    if (data) texture.pixels.assign(data, data + ilGetInteger(IL_IMAGE_SIZE_OF_DATA));
    ilDeleteImages(1, &imageId);
    return texture;
}

void uploadTexture(const DecodedTexture& texture, unsigned textureName) {
    glBindTexture(GL_TEXTURE_2D, textureName);
    setLinearFiltering();
    setTightUnpacking();
    glTexImage2D(GL_TEXTURE_2D, 0, texture.bytesPerPixel, texture.width, texture.height, 0, texture.format,
                 GL_UNSIGNED_BYTE, texture.pixels.empty() ? nullptr : texture.pixels.data());
}
