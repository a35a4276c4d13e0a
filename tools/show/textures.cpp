#include "tools/show/textures.h"

#include "tools/show/bitmap_font.h"
#include "tools/show/noise.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float pi = 3.14159265f;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

float smoothstep(float edge0, float edge1, float x) {
    const float t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

struct TextStyle {
    Rgb top;     // fill at the top of the glyphs
    Rgb bottom;  // fill at their foot
    Rgb outline;
    Rgb glow;
    int glowRadius;
};

// Text with a vertical gradient fill, a one-cell outline and a soft glow behind it.
void paintText(Image& image, const std::string& text, int y, int scale, const TextStyle& style) {
    const int x = (image.width() - textWidth(text, scale)) / 2;
    Mask glyphs(image.width(), image.height());
    drawText(glyphs, text, x, y, scale);
    const Mask outline = glyphs.grown(std::max(1, scale / 3));
    const Mask glow = outline.grown(style.glowRadius / 2).blurred(style.glowRadius);
    const int height = glyphRows * scale;
    for (int py = 0; py < image.height(); ++py)
        for (int px = 0; px < image.width(); ++px) {
            image.blend(px, py, style.glow, glow.at(px, py) * 0.85f);
            image.blend(px, py, style.outline, outline.at(px, py));
            const float along = clamp01(static_cast<float>(py - y) / static_cast<float>(height));
            // A bright rim on each cell's upper edge gives the pixels a bevelled look.
            const bool rim = glyphs.at(px, py) > 0.0f && glyphs.at(px, py - std::max(1, scale / 4)) == 0.0f;
            const Rgb fill = rim ? mix(style.top, {1.0f, 1.0f, 1.0f}, 0.6f) : mix(style.top, style.bottom, along);
            image.blend(px, py, fill, glyphs.at(px, py));
        }
}

void paintStars(Image& image, int count, std::uint32_t seed) {
    Random random(seed);
    for (int i = 0; i < count; ++i) {
        const int x = static_cast<int>(random.uniform() * image.width());
        const int y = static_cast<int>(random.uniform() * image.height());
        const float brightness = random.range(0.35f, 1.0f);
        const Rgb star = scaled({0.9f, 0.9f, 1.0f}, brightness);
        image.blend(x, y, star, 1.0f);
        if (brightness > 0.85f) {
            for (int d = -1; d <= 1; d += 2) {
                image.blend(x + d, y, star, 0.5f);
                image.blend(x, y + d, star, 0.5f);
            }
        }
    }
}

constexpr Rgb titleGold{0.85f, 0.62f, 0.22f};

// The name's lettering: gold fading to orange, dark outline, pink glow.
TextStyle titleLetters(int glowRadius) {
    return {{1.0f, 0.93f, 0.55f}, {0.95f, 0.45f, 0.08f}, {0.18f, 0.03f, 0.12f}, {1.0f, 0.45f, 0.75f}, glowRadius};
}

// The title art's ground: a violet nebula, deeper towards the top, with its stars and gold rules.
Image paintTitleGround(int width, std::uint32_t starSeed) {
    Image image(width, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < width; ++x) {
            const float n = fractalNoise(x / 64.0f, y / 64.0f, 8, 5, 11);
            const float v = static_cast<float>(y) / 255.0f;
            const Rgb deep = mix({0.05f, 0.02f, 0.14f}, {0.16f, 0.04f, 0.26f}, v);
            image.set(x, y, mix(deep, {0.45f, 0.12f, 0.55f}, smoothstep(0.45f, 0.85f, n) * 0.7f));
        }
    paintStars(image, 260 * width / 512, starSeed);
    for (int x = 0; x < width; ++x)
        for (int y : {10, 11, 244, 245}) image.set(x, y, titleGold);
    return image;
}

// Opening title: the name in gold over a violet nebula, the group's credit beneath.
Image paintTitle() {
    Image image = paintTitleGround(512, 12);
    paintText(image, "VORTIQ", 52, 12, titleLetters(8));
    paintText(image, "A TARN PRODUCTION", 172, 3,
              {{0.9f, 0.85f, 1.0f}, {0.65f, 0.55f, 0.95f}, {0.08f, 0.02f, 0.12f}, {0.5f, 0.3f, 0.9f}, 3});
    return image;
}

// Shaft wall: grey tiles in white grout. The materials tint it per section, and its white
// corners make it a neutral texture for the untextured meshes drawn while it is bound.
Image paintWall() {
    Image image(256, 256);
    constexpr int tile = 64;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const int tx = x % tile, ty = y % tile;
            const int tileIndex = (y / tile) * 4 + x / tile;
            const float shade = 0.45f + 0.25f * valueNoise(static_cast<float>(tileIndex), 0.5f, 16, 21);
            const float grain = fractalNoise(x / 32.0f, y / 32.0f, 8, 4, 22);
            float v = shade * (0.8f + 0.4f * grain);
            // Bevel: light from the upper left.
            if (tx < 6 || ty < 6) v *= 1.25f;
            if (tx > tile - 7 || ty > tile - 7) v *= 0.7f;
            // Every third tile carries a recessed slot.
            if (tileIndex % 3 == 1 && ty > 26 && ty < 38 && tx > 12 && tx < 52) v = 0.18f + 0.1f * grain;
            const bool grout = tx < 2 || ty < 2 || tx > tile - 3 || ty > tile - 3;
            image.set(x, y, grout ? Rgb{1.0f, 1.0f, 1.0f} : Rgb{v, v, v * 1.05f});
        }
    return image;
}

// Rings: u runs round the ring, v round its tube. Polished metal with grooves, bright on both
// the outer and the inner side of the tube, with lamps on the inner side.
Image paintRings() {
    Image image(256, 256);
    for (int y = 0; y < 256; ++y) {
        const float around = static_cast<float>(y) / 256.0f * 2.0f * pi;
        const float sheen = 0.5f + 0.4f * std::pow(std::fabs(std::cos(around)), 2.0f) +
                            0.15f * std::pow(0.5f + 0.5f * std::cos(around * 4.0f), 8.0f);
        for (int x = 0; x < 256; ++x) {
            const float brushed = 0.9f + 0.1f * valueNoise(x / 2.0f, y / 24.0f, 128, 31);
            float v = sheen * brushed;
            const int segment = x % 32;
            if (segment < 2) v *= 0.35f;
            Rgb c{v, v * 0.97f, v * 0.92f};
            // A lamp in the middle of every segment, on the tube's outer side.
            const float dx = static_cast<float>(segment - 16), dy = static_cast<float>(y - 128);
            const float lamp = 1.0f - smoothstep(3.0f, 7.0f, std::sqrt(dx * dx + dy * dy));
            c = mix(c, {0.7f, 1.0f, 1.0f}, lamp);
            image.set(x, y, c);
        }
    }
    return image;
}

// Fluted sandstone for the pillars, with dark bands and a gold line at head and foot.
Image paintPillars() {
    Image image(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const float flute = 0.72f + 0.28f * std::cos(static_cast<float>(x) / 256.0f * 2.0f * pi * 8.0f);
            const float turbulence = fractalNoise(x / 64.0f, y / 64.0f, 4, 5, 41);
            const float vein =
                std::pow(std::fabs(std::sin(static_cast<float>(x + y) / 18.0f + turbulence * 9.0f)), 6.0f);
            Rgb stone = mix({0.88f, 0.72f, 0.52f}, {0.62f, 0.38f, 0.24f}, vein * 0.7f);
            stone = scaled(stone, flute * (0.85f + 0.3f * turbulence));
            const int band = std::min(y, 255 - y);
            if (band < 20) stone = scaled({0.3f, 0.16f, 0.1f}, 0.8f + 0.4f * turbulence);
            if (band >= 12 && band < 16) stone = {1.0f, 0.78f, 0.3f};
            image.set(x, y, stone);
        }
    return image;
}

void fillRect(Image& image, int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) image.set(x, y, c);
}

// Machine panels: four bevelled plates with rivets, a hazard stripe, lamps and vents.
Image paintPanels() {
    Image image(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const float n = fractalNoise(x / 32.0f, y / 32.0f, 8, 4, 51);
            const int px = x % 128, py = y % 128;
            float v = 0.55f + 0.2f * n;
            if (px < 4 || py < 4) v += 0.25f;
            if (px > 123 || py > 123) v -= 0.3f;
            image.set(x, y, {v * 0.75f, v * 0.85f, v});
        }
    // Hazard stripe across the upper left plate.
    for (int y = 14; y < 38; ++y)
        for (int x = 8; x < 120; ++x)
            image.set(x, y, ((x + y) / 10) % 2 ? Rgb{0.95f, 0.75f, 0.1f} : Rgb{0.08f, 0.08f, 0.08f});
    // A grid of lamps on the upper right plate.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 6; ++column) {
            const Rgb lamp = (row + column) % 3 == 0 ? Rgb{1.0f, 0.35f, 0.2f} : Rgb{0.3f, 1.0f, 0.9f};
            fillRect(image, 144 + column * 17, 20 + row * 22, 154 + column * 17, 30 + row * 22, lamp);
        }
    // Vents on the lower left plate.
    for (int slot = 0; slot < 8; ++slot)
        fillRect(image, 20, 140 + slot * 12, 108, 146 + slot * 12, {0.1f, 0.12f, 0.16f});
    // A screen on the lower right plate.
    for (int y = 140; y < 240; ++y)
        for (int x = 140; x < 244; ++x) {
            const float wave = std::sin(static_cast<float>(x) / 9.0f) * 20.0f + 190.0f;
            const float trace = 1.0f - smoothstep(0.0f, 3.0f, std::fabs(static_cast<float>(y) - wave));
            const float scan = (y % 4 == 0) ? 0.7f : 1.0f;
            image.set(x, y, mix(scaled({0.02f, 0.12f, 0.1f}, scan), {0.5f, 1.0f, 0.6f}, trace));
        }
    // Rivets in the corners of every plate.
    for (int plateY = 0; plateY < 2; ++plateY)
        for (int plateX = 0; plateX < 2; ++plateX)
            for (int corner = 0; corner < 4; ++corner) {
                const int cx = plateX * 128 + (corner % 2 ? 118 : 10);
                const int cy = plateY * 128 + (corner / 2 ? 118 : 10);
                for (int dy = -3; dy <= 3; ++dy)
                    for (int dx = -3; dx <= 3; ++dx)
                        if (dx * dx + dy * dy <= 9)
                            image.set(cx + dx, cy + dy,
                                      dx + dy < 0 ? Rgb{0.95f, 0.95f, 1.0f} : Rgb{0.3f, 0.32f, 0.38f});
            }
    return image;
}

// One line of text per 64-pixel row: the heading, then the groups greeted.
Image paintGreetings() {
    Image image(512, 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const int row = y % 64;
            const float glow = 1.0f - std::fabs(static_cast<float>(row) - 32.0f) / 32.0f;
            const float scan = (y % 3 == 0) ? 0.8f : 1.0f;
            Rgb c = scaled(mix({0.06f, 0.01f, 0.08f}, {0.3f, 0.03f, 0.25f}, glow * glow), scan);
            if (row < 3 || row > 60) c = {0.95f, 0.4f, 0.85f};
            image.set(x, y, c);
        }
    const char* const names[] = {"BRASS TAPIR",  "HEXAMOTH", "QUORBLE", "ZINC ORCHARD",
                                 "NULL LANTERN", "PLUMWIRE", "AND YOU!"};
    paintText(image, "GREETINGS TO", 11, 6,
              {{1.0f, 1.0f, 1.0f}, {1.0f, 0.55f, 0.9f}, {0.2f, 0.0f, 0.2f}, {1.0f, 0.2f, 0.8f}, 5});
    const Rgb tops[] = {{1.0f, 0.85f, 0.4f}, {0.5f, 1.0f, 0.9f},  {1.0f, 0.6f, 0.6f}, {0.75f, 0.8f, 1.0f},
                        {1.0f, 0.95f, 0.6f}, {0.85f, 0.6f, 1.0f}, {1.0f, 1.0f, 1.0f}};
    for (int i = 0; i < 7; ++i) {
        const Rgb top = tops[i];
        paintText(image, names[i], 64 * (i + 1) + 14, 5,
                  {top, scaled(top, 0.6f), {0.1f, 0.0f, 0.12f}, mix(top, {1.0f, 0.2f, 0.8f}, 0.6f), 4});
    }
    return image;
}

// The mandala of the pause: spiral arms, a ring of petals and gold circles around a bright eye.
Image paintVortex() {
    Image image(512, 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const float dx = (static_cast<float>(x) - 255.5f) / 256.0f;
            const float dy = (static_cast<float>(y) - 255.5f) / 256.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float angle = std::atan2(dy, dx);
            Rgb base = r < 0.5f ? mix({1.0f, 0.85f, 0.45f}, {0.85f, 0.2f, 0.55f}, r / 0.5f)
                                : mix({0.85f, 0.2f, 0.55f}, {0.12f, 0.05f, 0.35f}, clamp01((r - 0.5f) / 0.5f));
            const float arms = 0.5f + 0.5f * std::sin(6.0f * angle + 10.0f * std::log(r + 0.04f));
            base = scaled(base, 0.55f + 0.45f * smoothstep(0.2f, 0.8f, arms));
            const float petalEdge = 0.55f + 0.17f * std::fabs(std::cos(6.0f * angle));
            if (r > 0.32f && r < petalEdge) {
                const float inside = smoothstep(0.0f, 0.03f, petalEdge - r) * smoothstep(0.0f, 0.03f, r - 0.32f);
                base = mix(base, mix({0.2f, 0.85f, 0.9f}, {0.1f, 0.3f, 0.8f}, (r - 0.32f) / 0.4f), inside * 0.75f);
            }
            for (float ring : {0.18f, 0.32f, 0.78f, 0.95f}) {
                const float line = 1.0f - smoothstep(0.004f, 0.012f, std::fabs(r - ring));
                base = mix(base, {1.0f, 0.82f, 0.35f}, line);
            }
            const float dotAngle = std::fmod(angle + 2.0f * pi, 2.0f * pi / 24.0f) - pi / 24.0f;
            const float dotDistance = std::sqrt(std::pow(r - 0.865f, 2.0f) + std::pow(dotAngle * 0.865f, 2.0f));
            base = mix(base, {1.0f, 0.95f, 0.75f}, 1.0f - smoothstep(0.018f, 0.026f, dotDistance));
            base = mix(base, {1.0f, 1.0f, 0.9f}, 1.0f - smoothstep(0.0f, 0.09f, r));
            if (r > 1.0f) base = scaled({0.1f, 0.04f, 0.28f}, 0.8f);
            image.set(x, y, base);
        }
    return image;
}

// The end card, ice blue on deep blue.
Image paintFinale() {
    Image image(512, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x) {
            const float dx = (static_cast<float>(x) - 256.0f) / 256.0f, dy = (static_cast<float>(y) - 128.0f) / 128.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            image.set(x, y, mix({0.3f, 0.55f, 0.85f}, {0.01f, 0.03f, 0.12f}, clamp01(r)));
        }
    paintStars(image, 120, 81);
    for (int x = 0; x < 512; ++x)
        for (int y : {8, 9, 246, 247}) image.set(x, y, {0.7f, 0.9f, 1.0f});
    paintText(image, "THANKS FOR WATCHING", 60, 4,
              {{1.0f, 1.0f, 1.0f}, {0.6f, 0.85f, 1.0f}, {0.0f, 0.05f, 0.15f}, {0.3f, 0.6f, 1.0f}, 5});
    paintText(image, "VORTIQ", 120, 9,
              {{1.0f, 0.93f, 0.55f}, {0.95f, 0.45f, 0.08f}, {0.1f, 0.03f, 0.1f}, {0.4f, 0.7f, 1.0f}, 6});
    paintText(image, "- TARN -", 202, 3,
              {{0.85f, 0.95f, 1.0f}, {0.6f, 0.75f, 1.0f}, {0.0f, 0.02f, 0.1f}, {0.2f, 0.4f, 0.9f}, 3});
    return image;
}

}  // namespace

Image paintIcon() {
    Image image = paintTitleGround(256, 12);
    for (int y = 10; y < 246; ++y)
        for (int x : {10, 11, 244, 245}) image.set(x, y, titleGold);
    paintText(image, "V", 28, 22, titleLetters(10));
    paintText(image, "VORTIQ", 198, 4, titleLetters(3));
    return image;
}

std::vector<TextureFile> paintTextures() {
    std::vector<TextureFile> textures;
    textures.push_back({"title.png", paintTitle()});
    textures.push_back({"wall.png", paintWall()});
    textures.push_back({"rings.png", paintRings()});
    textures.push_back({"pillars.png", paintPillars()});
    textures.push_back({"panels.png", paintPanels()});
    textures.push_back({"greetings.png", paintGreetings()});
    textures.push_back({"vortex.png", paintVortex()});
    textures.push_back({"finale.png", paintFinale()});
    return textures;
}
