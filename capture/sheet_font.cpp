// The glyphs, one byte per row with the leftmost pixel in bit 4.

#include "capture/sheet_font.h"

#include <cstdint>

namespace {

// Each row byte uses only its low glyphWidth bits.
struct Glyph {
    char character;
    std::uint8_t rows[glyphHeight];
};

constexpr Glyph glyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'s', {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E}},
};

// This is a linear search over the table. It returns nullptr for any character not in the table,
// including the space.
const Glyph* glyphOf(char character) {
    for (const Glyph& glyph : glyphs) {
        if (glyph.character == character) return &glyph;
    }
    return nullptr;
}

// Pixels outside the picture are skipped, so a label running past an edge is clipped rather than
// written out of bounds. The picture's pixels must hold width x height x 3 bytes. The same value
// goes into all three channels, giving a shade of grey.
void paintBlock(BgrPicture& picture, int left, int top, int scale, std::uint8_t colour) {
    for (int y = top; y < top + scale; ++y) {
        for (int x = left; x < left + scale; ++x) {
            if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) continue;
            // The byte offset is (y x width + x) x 3. For example, at width 100, the pixel (2, 1)
            // starts at byte 306.
            std::uint8_t* pixel = &picture.pixels[(static_cast<std::size_t>(y) * picture.width + x) * 3];
            pixel[0] = pixel[1] = pixel[2] = colour;
        }
    }
}

}  // namespace

void paintLabel(BgrPicture& picture, const std::string& text, int x, int y, int scale, std::uint8_t colour) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Glyph* glyph = glyphOf(text[i]);
        // An unknown character, such as a space, paints nothing, but i still advances, so it keeps
        // its place in the line.
        if (!glyph) continue;
        // Each character advances (glyphWidth + 1) x scale pixels. At scale 2 that is 12, so the
        // third character starts at x + 24.
        const int left = x + static_cast<int>(i) * (glyphWidth + 1) * scale;
        for (int row = 0; row < glyphHeight; ++row) {
            for (int column = 0; column < glyphWidth; ++column) {
                // Column 0 tests bit 4 (0x10) and column 4 tests bit 0, so the leftmost column
                // maps to the highest bit used.
                if (!(glyph->rows[row] & (0x10 >> column))) continue;
                paintBlock(picture, left + column * scale, y + row * scale, scale, colour);
            }
        }
    }
}
