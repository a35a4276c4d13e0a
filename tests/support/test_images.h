// Small image files written byte by byte, so a test knows every pixel it decodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Pixels = std::vector<std::uint8_t>;

// Uncompressed TGA with its origin at the top left, rows top first.
// 24-bit true colour: 3 bytes R, G, B per pixel given.
void writeTgaRgb(const std::string& path, int width, int height, const Pixels& rgb);
// 8-bit greyscale: 1 grey byte per pixel given.
void writeTgaGrey(const std::string& path, int width, int height, const Pixels& grey);
// 32-bit true colour with alpha: 4 bytes R, G, B, A per pixel given.
void writeTga(const std::string& path, int width, int height, const Pixels& rgba);

// Uncompressed 24-bit BMP (stored bottom row first, as the format wants): 3 bytes R, G, B per pixel given.
void writeBmp(const std::string& path, int width, int height, const Pixels& rgb);

// The bytes of an 8-bit BMP with a colour table of R, G, B per colour; `stored` is the pixel data
// as the file keeps it (rows bottom first, each padded to 4 bytes, or run-length codes), found
// `dataAt` bytes into the file (0: right after the table).
std::string palettedBmpBytes(int width, int height, const Pixels& table, const std::string& stored, bool runLength,
                             std::uint32_t dataAt = 0);

// The bytes of an 8-bit RGB PNG whose data is stored in uncompressed deflate blocks; rows top first,
// 3 bytes R, G, B per pixel. The header may claim another size than the pixels given.
std::string pngBytes(std::uint32_t width, std::uint32_t height, const Pixels& rgb, int rowWidth);
void writePng(const std::string& path, int width, int height, const Pixels& rgb);

void writeBytes(const std::string& path, const std::string& bytes);
