// The texture harness: the bytes become a texture file, which TextureImage::load (with its file
// check) reads and uploads to an offscreen GL context, as the scene's loading does. A file the
// check says the image library refuses by itself is also given to the library: if it decodes
// the file, the check refused a good image.
#include "platform/paths.h"
#include "scene/scene.h"
#include "scene/texture_file_check.h"
#include "tests/fuzz/harness.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/test_images.h"

#include <GL/gl.h>
#include <IL/il.h>
#include <assimp/Importer.hpp>

#include <cstring>

namespace {

constexpr GLint largestSide = 8192;

void prepare() {
    static Assimp::Importer importer;
    static GlTestContext context;
    static const bool prepared = [] {
        fuzzWorkingDirectory();
        usePlatformFileReading(importer);
        return true;
    }();
    (void)prepared;
}

std::string little32(std::uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// An uncompressed 24-bit DDS image, 2 x 2.
std::string ddsBytes() {
    std::string header = "DDS " + little32(124) + little32(0x100F) + little32(2) + little32(2) + little32(6) +
                         little32(0) + little32(1) + std::string(44, '\0');
    header += little32(32) + little32(0x40) + little32(0) + little32(24) + little32(0xFF0000) + little32(0xFF00) +
              little32(0xFF) + little32(0);
    header += little32(0x1000) + std::string(16, '\0');
    return header + std::string("\x10\x20\x30\x40\x50\x60\x70\x80\x90\xA0\xB0\xC0", 12);
}

// A JPEG made by the image library's own encoder.
std::string jpegBytes() {
    prepare();
    ilInit();
    ILuint image = ilGenImage();
    ilBindImage(image);
    ILubyte pixels[4 * 4 * 3];
    for (std::size_t i = 0; i < sizeof pixels; ++i) pixels[i] = static_cast<ILubyte>(i * 5);
    ilTexImage(4, 4, 1, 3, IL_RGB, IL_UNSIGNED_BYTE, pixels);
    ilEnable(IL_FILE_OVERWRITE);
    ilSave(IL_JPG, "seed.jpg");
    ilDeleteImages(1, &image);
    return readWholeFile("seed.jpg");
}

std::string fileBytes(void (*write)(const std::string&, int, int, const Pixels&), const Pixels& pixels, int width,
                      int height) {
    prepare();
    write("seed.img", width, height, pixels);
    return readWholeFile("seed.img");
}

// The other refusals are of files the library must not see, whatever it would make of them.
bool checkRefusesAGoodImage(const char* path) {
    const TextureJudgement judged = judgeTextureFile(path, largestSide);
    if (judged.refusal != TextureRefusal::decoderRefuses) return false;
    ilInit();
    const ILuint image = ilGenImage();
    ilBindImage(image);
    const bool decoded = ilLoad(judged.type, path);
    ilDeleteImages(1, &image);
    return decoded;
}

}  // namespace

std::vector<Seed> harnessSeeds() {
    const Pixels rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    return {
        {"rgb.png", pngBytes(3, 2, rgb, 3)},
        {"rgb.tga", fileBytes(writeTgaRgb, rgb, 3, 2)},
        {"grey.tga", fileBytes(writeTgaGrey, {0, 60, 120, 180, 240, 255}, 3, 2)},
        {"rgba.tga", fileBytes(writeTga, {1, 2, 3, 4, 5, 6, 7, 8}, 2, 1)},
        {"rgb.bmp", fileBytes(writeBmp, rgb, 3, 2)},
        {"rgb.dds", ddsBytes()},
        {"rgb.jpg", jpegBytes()},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepare();
    writeInputFile("texture.img", data, size);
    if (checkRefusesAGoodImage("texture.img")) harnessFailure("the image library decodes a texture file that the check refused");
    TextureImage* image = (new TextureImage())->load("texture.img");
    if (!glIsTexture(image->textureName)) harnessFailure("no GL texture was made");
    GLint width = 0;
    GLint height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    if (width > largestSide || height > largestSide) harnessFailure("an oversized texture was uploaded");
    glDeleteTextures(1, &image->textureName);
    ilDeleteImages(1, &image->imageId);
    delete image;
    return 0;
}
