// PNG files through the image library the program already links.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A picture, 8 bits per channel in blue, green, red order (the framebuffer's own, so reading it
// back and converting it for the video cost least), rows from the top.
struct BgrPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// Writes the picture as a PNG file at `path`, replacing what is there; on failure `reason` is the
// system's. Call from one thread at a time, and only once the program has loaded its textures (the
// library keeps one current image).
bool savePng(const BgrPicture& picture, const std::string& path, std::string* reason);
