// vortiq-icon OUTDIR: writes the program's icon, painted from the show's title art, as
// OUTDIR/vortiq.png (256x256) and OUTDIR/vortiq.ico, a Windows icon holding that PNG as its
// one image.
#include "tools/show/png_writer.h"
#include "tools/show/textures.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void putLittle16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void putLittle32(Bytes& out, std::uint32_t v) {
    putLittle16(out, static_cast<std::uint16_t>(v));
    putLittle16(out, static_cast<std::uint16_t>(v >> 16));
}

// The icon directory (reserved 0, type 1 = icon, one image) and its one entry, where width and
// height 0 stand for 256; the PNG follows right after them.
Bytes iconFile(const Bytes& png) {
    constexpr std::uint32_t headerBytes = 6 + 16;
    Bytes out;
    putLittle16(out, 0);
    putLittle16(out, 1);
    putLittle16(out, 1);
    out.push_back(0);  // width 256
    out.push_back(0);  // height 256
    out.push_back(0);  // no palette
    out.push_back(0);  // reserved
    putLittle16(out, 1);   // colour planes
    putLittle16(out, 24);  // bits per pixel, as in the PNG
    putLittle32(out, static_cast<std::uint32_t>(png.size()));
    putLittle32(out, headerBytes);
    out.insert(out.end(), png.begin(), png.end());
    return out;
}

bool readWhole(const std::filesystem::path& path, Bytes* bytes) {
    std::ifstream in(path, std::ios::binary);
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.good() || in.eof();
}

bool writeWhole(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

int fail(const std::filesystem::path& path) {
    std::fprintf(stderr, "vortiq-icon: cannot write %s\n", path.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::filesystem::path pngPath = folder / "vortiq.png";
    const std::filesystem::path icoPath = folder / "vortiq.ico";
    Bytes png;
    if (error || !savePng(paintIcon(), pngPath.string()) || !readWhole(pngPath, &png) || png.empty()) {
        return fail(pngPath);
    }
    if (!writeWhole(icoPath, iconFile(png))) return fail(icoPath);
    return 0;
}
