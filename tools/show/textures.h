// The show's textures, painted procedurally.
#pragma once

#include "tools/show/image.h"

#include <string>
#include <vector>

struct TextureFile {
    std::string fileName;  // name inside the show's textures folder
    Image image;
};

// Every texture the scene names, in a fixed order.
std::vector<TextureFile> paintTextures();

// The program's icon, 256x256: the title's ground and lettering around the name's first letter.
Image paintIcon();
