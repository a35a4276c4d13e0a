// Small uncompressed image files written byte by byte, so a test knows every pixel it decodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Pixels = std::vector<std::uint8_t>;

// Binary PPM: rows top first, 3 bytes R, G, B per pixel.
void writePpm(const std::string& path, int width, int height, const Pixels& rgb);
// Binary PGM: rows top first, 1 grey byte per pixel.
void writePgm(const std::string& path, int width, int height, const Pixels& grey);
// Uncompressed 32-bit TGA with its origin at the top left: 4 bytes R, G, B, A per pixel given.
void writeTga(const std::string& path, int width, int height, const Pixels& rgba);
