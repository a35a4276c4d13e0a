// The show's own 5x7 pixel font, for the text painted into textures.
#pragma once

#include <string>

class Mask;

constexpr int glyphRows = 7;

// Width in pixels of text drawn at the given scale: each glyph is 5 cells plus one of spacing.
int textWidth(const std::string& text, int scale);

// Sets the cells of the text's glyphs in the mask, top-left corner at (x, y), each font pixel
// a scale x scale block. Letters are upper case; characters without a glyph draw as spaces.
void drawText(Mask& mask, const std::string& text, int x, int y, int scale);
