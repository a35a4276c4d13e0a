// Writes pictures as 8-bit RGB PNG files, byte for byte the same for the same picture.
#pragma once

#include <string>

class Image;

bool savePng(const Image& image, const std::string& path);
