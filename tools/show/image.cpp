/*
 * Float pixel buffers for painting textures. Image holds Rgb colours row by row; blend mixes a
 * colour in by coverage, and rgbBytes rounds the result to 8-bit RGB. Mask is one float per cell
 * and reads as 0 outside its bounds, so shapes stamped into it fade at the edges. blurred and
 * grown each return a new mask and leave the source as it was. Writes outside either buffer are
 * ignored.
 */
#include "tools/show/image.h"

#include <algorithm>
#include <cmath>

Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

Rgb scaled(Rgb c, float k) { return {c.r * k, c.g * k, c.b * k}; }

Image::Image(int width, int height, Rgb fill) : w(width), h(height), pixels(width * height, fill) {}

// Pixels off the image, and coverage of zero or less, are ignored. Coverage above 1 is clamped, so
// the pixel becomes exactly c.
void Image::blend(int x, int y, Rgb c, float coverage) {
    if (x < 0 || y < 0 || x >= w || y >= h || coverage <= 0.0f) return;
    Rgb& p = pixels[index(x, y)];
    p = mix(p, c, std::min(coverage, 1.0f));
}

std::vector<std::uint8_t> Image::rgbBytes() const {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(pixels.size() * 3);
    const auto byte = [](float v) {
        // Values are clamped before rounding. For example, 0.5 gives 127.5, which rounds to 128.
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    for (const Rgb& p : pixels) {
        bytes.push_back(byte(p.r));
        bytes.push_back(byte(p.g));
        bytes.push_back(byte(p.b));
    }
    return bytes;
}

Mask::Mask(int width, int height) : w(width), h(height), values(width * height, 0.0f) {}

// Returning 0 outside the mask makes the filters treat everything beyond the edges as empty.
float Mask::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0.0f;
    return values[y * w + x];
}

void Mask::set(int x, int y, float v) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    values[y * w + x] = v;
}

// Two box passes each way: cheap and close enough to a soft glow.
Mask Mask::blurred(int radius) const {
    Mask current = *this;
    // Each box averages 2r+1 cells, so a radius of 0 returns a copy. Cells near an edge average in
    // zeros and come out darker.
    const float norm = 1.0f / static_cast<float>(2 * radius + 1);
    for (int pass = 0; pass < 2; ++pass) {
        Mask across(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float sum = 0.0f;
                for (int k = -radius; k <= radius; ++k) sum += current.at(x + k, y);
                across.set(x, y, sum * norm);
            }
        Mask down(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float sum = 0.0f;
                for (int k = -radius; k <= radius; ++k) sum += across.at(x, y + k);
                down.set(x, y, sum * norm);
            }
        current = down;
    }
    return current;
}

// Takes the maximum over a disc of the given radius. For example, a radius of 1 covers the cell
// and its four direct neighbours, but not the diagonals.
Mask Mask::grown(int radius) const {
    Mask out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float best = 0.0f;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx)
                    if (dx * dx + dy * dy <= radius * radius) best = std::max(best, at(x + dx, y + dy));
            out.set(x, y, best);
        }
    return out;
}
