// Tiles are area averages of the frame; labels sit in a strip under each tile.

#include "capture/contact_sheet.h"

#include "capture/sheet_font.h"

#include <algorithm>

namespace {

constexpr int secondsApart = 5;
constexpr int lastSeconds = 90;
// This gives 19 tiles, at 0, 5, …, 90 s.
constexpr int tileCount = lastSeconds / secondsApart + 1;
constexpr int columns = 4;
constexpr int widestTile = 320;
constexpr int margin = 8;
constexpr int labelScale = 2;
// The strip leaves 4 pixels above and below the label, which is drawn at tileHeight + 4.
constexpr int labelStrip = glyphHeight * labelScale + 2 * 4;
constexpr std::uint8_t background = 40;
constexpr std::uint8_t ink = 235;

// Each tile pixel is the mean of the frame pixels that fall in it.
BgrPicture shrink(const BgrPicture& picture, int width, int height) {
    BgrPicture tile{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        const int top = y * picture.height / height;
        // The max keeps at least one source row or column per tile pixel. Shrinking 1920 to 320
        // averages 6 columns each.
        const int bottom = std::max(top + 1, (y + 1) * picture.height / height);
        for (int x = 0; x < width; ++x) {
            const int left = x * picture.width / width;
            const int right = std::max(left + 1, (x + 1) * picture.width / width);
            unsigned sum[3] = {0, 0, 0};
            for (int sy = top; sy < bottom; ++sy) {
                const std::uint8_t* row = &picture.pixels[(static_cast<std::size_t>(sy) * picture.width) * 3];
                for (int sx = left; sx < right; ++sx) {
                    for (int c = 0; c < 3; ++c) sum[c] += row[sx * 3 + c];
                }
            }
            const unsigned count = static_cast<unsigned>((bottom - top) * (right - left));
            std::uint8_t* out = &tile.pixels[(static_cast<std::size_t>(y) * width + x) * 3];
            // Adding count / 2 rounds to nearest.
            for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
        }
    }
    return tile;
}

void place(BgrPicture& sheet, const BgrPicture& tile, int left, int top) {
    for (int y = 0; y < tile.height; ++y) {
        std::copy_n(&tile.pixels[static_cast<std::size_t>(y) * tile.width * 3], tile.width * 3,
                    &sheet.pixels[((static_cast<std::size_t>(top) + y) * sheet.width + left) * 3]);
    }
}

}  // namespace

bool onSheet(long long frame, int fps) {
    // At 30 fps the sheet frames are 0, 150, …, 2700.
    const long long apart = static_cast<long long>(secondsApart) * fps;
    return frame % apart == 0 && frame <= lastSheetFrame(fps);
}

long long lastSheetFrame(int fps) { return static_cast<long long>(lastSeconds) * fps; }

ContactSheet::ContactSheet(int frameWidth, int frameHeight)
    : tileWidth(std::min(widestTile, frameWidth)),
      tileHeight(std::max(1, (std::min(widestTile, frameWidth) * frameHeight + frameWidth / 2) / frameWidth)) {}

void ContactSheet::addFrame(long long frame, int fps, const BgrPicture& picture) {
    // The key is whole seconds, so a later frame in the same second replaces the tile.
    tiles[static_cast<int>(frame / fps)] = shrink(picture, tileWidth, tileHeight);
}

BgrPicture ContactSheet::compose() const {
    // ceil(19 / 4) = 5 rows. With 320-wide tiles the sheet is 4 × 320 + 5 × 8 = 1320 wide.
    const int rows = (tileCount + columns - 1) / columns;
    const int cellHeight = tileHeight + labelStrip;
    BgrPicture sheet;
    sheet.width = columns * tileWidth + (columns + 1) * margin;
    sheet.height = rows * cellHeight + (rows + 1) * margin;
    sheet.pixels.assign(static_cast<std::size_t>(sheet.width) * sheet.height * 3, background);
    for (const auto& [seconds, tile] : tiles) {
        const int index = seconds / secondsApart;
        // The 90 s tile has index 18, which places it in column 2 of row 4.
        const int left = margin + (index % columns) * (tileWidth + margin);
        const int top = margin + (index / columns) * (cellHeight + margin);
        place(sheet, tile, left, top);
        paintLabel(sheet, std::to_string(seconds) + " s", left + 2, top + tileHeight + 4, labelScale, ink);
    }
    return sheet;
}
