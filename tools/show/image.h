// An RGB picture being painted by the texture generators.
#pragma once

#include <cstdint>
#include <vector>

struct Rgb {
    float r, g, b;
};

Rgb mix(Rgb a, Rgb b, float t);
Rgb scaled(Rgb c, float k);

class Image {
public:
    Image(int width, int height, Rgb fill = {0.0f, 0.0f, 0.0f});

    int width() const { return w; }
    int height() const { return h; }
    Rgb at(int x, int y) const { return pixels[index(x, y)]; }
    void set(int x, int y, Rgb c) { pixels[index(x, y)] = c; }
    // Lays c over the pixel with the given coverage; pixels outside the picture are ignored.
    void blend(int x, int y, Rgb c, float coverage);

    // Rows top first, three bytes a pixel, each channel clamped to 0..1 and rounded.
    std::vector<std::uint8_t> rgbBytes() const;

private:
    int index(int x, int y) const { return y * w + x; }

    int w, h;
    std::vector<Rgb> pixels;
};

// A coverage map (0..1 per pixel) used to build up text and shapes before colouring them.
class Mask {
public:
    Mask(int width, int height);

    int width() const { return w; }
    int height() const { return h; }
    float at(int x, int y) const;
    void set(int x, int y, float v);

    Mask blurred(int radius) const;
    Mask grown(int radius) const;

private:
    int w, h;
    std::vector<float> values;
};
