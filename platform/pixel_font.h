// The programs' own pixel font: printable ASCII in 5 x 9 cells (7 rows above the baseline,
// 2 for descenders), so a message box or the preview's overlay reads the same on every desktop,
// whatever fonts it has.
#pragma once

#include <cstdint>

constexpr int glyphColumns = 5;
constexpr int glyphRows = 9;

// Row bits of the glyph for `character`, the leftmost pixel in bit 4; characters outside
// printable ASCII get the glyph of '?'.
const std::uint8_t* glyphRowsOf(char character);
