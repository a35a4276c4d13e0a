// Deterministic randomness for the generators: the same numbers on every build and platform.
#pragma once

#include <cstdint>

class Random {
public:
    explicit Random(std::uint32_t seed);

    std::uint32_t next();
    float uniform();                     // 0 <= value < 1
    float range(float low, float high);  // low <= value < high

private:
    std::uint32_t state;
};

// Smooth noise in 0..1 over the plane, repeating every `period` units in x and y so that
// textures made from it tile without seams.
float valueNoise(float x, float y, int period, std::uint32_t seed);

// Several octaves of valueNoise, each twice the frequency and half the weight; 0..1.
float fractalNoise(float x, float y, int period, int octaves, std::uint32_t seed);
