// Which texture files the image library may decode, judged from their bytes before it sees them.
#pragma once

#include <IL/il.h>

// The image library's type for the file that `path` names, when it is a regular file of at most
// 64 MiB whose first bytes make it a PNG, JPEG, TGA, BMP or DDS image of at most `largestSide`
// pixels each way; IL_TYPE_UNKNOWN for anything else. The type is the one to decode it with: the
// image library would otherwise pick its decoder by the file name's extension.
ILenum textureFileType(const char* path, int largestSide);
