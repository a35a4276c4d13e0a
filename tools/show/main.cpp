// vortiq-show OUTDIR: writes the show's scene as OUTDIR/scene.fbx and its textures as
// OUTDIR/textures/*.png.
#include "tools/show/png_writer.h"
#include "tools/show/textures.h"
#include "tools/show/world.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
    // Exit status 2 marks wrong usage; every file-system failure below returns 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    // Creates OUTDIR too if needed, and an already existing folder is not an error; the error_code
    // overload reports a failure here rather than throwing.
    std::filesystem::create_directories(folder / "textures", error);
    if (error) {
        std::fprintf(stderr, "vortiq-show: cannot create %s: %s\n", (folder / "textures").c_str(),
                     error.message().c_str());
        return 1;
    }
    // Textures are written before the scene, and the first failed write ends the run, leaving any
    // files already written in place.
    for (const TextureFile& texture : paintTextures()) {
        const std::filesystem::path path = folder / "textures" / texture.fileName;
        if (!savePng(texture.image, path.string())) {
            std::fprintf(stderr, "vortiq-show: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    const std::filesystem::path scenePath = folder / "scene.fbx";
    if (!sceneWriter::saveFbx(buildWorld(), scenePath.string())) {
        std::fprintf(stderr, "vortiq-show: cannot write %s\n", scenePath.c_str());
        return 1;
    }
    return 0;
}
