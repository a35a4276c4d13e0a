// A 5x7 pixel font for the contact sheet's labels: digits, a space and "s".
#pragma once

#include "capture/png_file.h"

#include <string>

constexpr int glyphWidth = 5;
constexpr int glyphHeight = 7;

// Paints the text in `colour` with its top-left corner at (x, y), each font pixel a scale x scale
// block, one blank column between glyphs; characters outside the font are left blank.
void paintLabel(BgrPicture& picture, const std::string& text, int x, int y, int scale, std::uint8_t colour);
