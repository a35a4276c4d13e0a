#include "tests/support/test_images.h"

#include <fstream>
#include <stdexcept>

namespace {

void writeFile(const std::string& path, const std::string& header, const Pixels& data) {
    std::ofstream file(path, std::ios::binary);
    file << header;
    file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

std::string netpbmHeader(const char* magic, int width, int height) {
    return std::string(magic) + "\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
}

}  // namespace

void writePpm(const std::string& path, int width, int height, const Pixels& rgb) {
    writeFile(path, netpbmHeader("P6", width, height), rgb);
}

void writePgm(const std::string& path, int width, int height, const Pixels& grey) {
    writeFile(path, netpbmHeader("P5", width, height), grey);
}

void writeTga(const std::string& path, int width, int height, const Pixels& rgba) {
    std::string header(18, '\0');
    header[2] = 2;  // uncompressed true colour
    header[12] = static_cast<char>(width & 0xFF);
    header[13] = static_cast<char>(width >> 8);
    header[14] = static_cast<char>(height & 0xFF);
    header[15] = static_cast<char>(height >> 8);
    header[16] = 32;
    header[17] = 0x28;  // 8 alpha bits, first row at the top
    Pixels bgra(rgba.size());
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        bgra[i] = rgba[i + 2];
        bgra[i + 1] = rgba[i + 1];
        bgra[i + 2] = rgba[i];
        bgra[i + 3] = rgba[i + 3];
    }
    writeFile(path, header, bgra);
}
