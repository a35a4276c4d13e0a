// Letting go of a scene's GL objects and images, for a program that replaces its scene.
#include "scene/scene.h"

#include "platform/gl.h"
#include <IL/il.h>

void Scene::releaseGlObjects() {
    for (auto& [path, image] : textureByPath) {
        if (!image) continue;
        glDeleteTextures(1, &image->textureName);
        if (image->imageId != 0) ilDeleteImages(1, &image->imageId);
        delete image;
        image = nullptr;
    }
    if (meshListBase != 0) glDeleteLists(meshListBase, static_cast<GLsizei>(meshListCount));
    meshListBase = 0;
    meshListCount = 0;
}
