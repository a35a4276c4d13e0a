// Which texture files the image library may decode, judged from their bytes before it sees them.
#pragma once

#include <IL/il.h>

// Why a texture file is not decoded. The file is one the image library refuses by itself
// (`decoderRefuses`), or one it must not be given: no regular file of at most 64 MiB in the show's
// folder, not a PNG, JPEG, TGA, BMP or DDS image (the library's decoders for other formats are
// never reached), wider or higher than the program's largest side, a segment, table or pixel data
// running past the end of the file (the decoders read on, or spin forever skipping), a colour
// table larger than the pixel depth allows (allocated as counted), or a layout whose sizes are not
// vetted here: a BMP header size, depth or encoding other than the usual ones, a DDS file other than one flat
// RGB or DXT1/3/5 image whose sizes agree (those decoders trust the header's sizes).
enum class TextureRefusal { none, notAFile, notAnImage, tooLarge, pastTheEnd, oversizedTable, unvettedLayout, decoderRefuses };

struct TextureJudgement {
    ILenum type;  // the decoder for the file's format, by its first bytes; IL_TYPE_UNKNOWN for none
    TextureRefusal refusal;
};

// The file that `path` names, with `largestSide` the most pixels each way.
TextureJudgement judgeTextureFile(const char* path, int largestSide);

// The image library's type to decode the file with, or IL_TYPE_UNKNOWN when it must not be decoded.
// The type is the one to decode it with: the image library would otherwise pick its decoder by the
// file name's extension.
ILenum textureFileType(const char* path, int largestSide);
