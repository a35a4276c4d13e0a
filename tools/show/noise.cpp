/*
 * Deterministic noise and random numbers for the texture generators: lattice points are hashed to
 * values in [0,1), valueNoise blends the four surrounding ones along a smoothstep curve, and
 * fractalNoise sums several octaves of it. Random is an independent xorshift generator whose only
 * state is one 32-bit word.
 */
#include "tools/show/noise.h"

namespace {

std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = seed * 0x9E3779B1u ^ x * 0x85EBCA77u ^ y * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

float lattice(int x, int y, int period, std::uint32_t seed) {
    // Non-negative remainder, so negative coordinates wrap too: v = -1 with period 8 gives (-1 % 8
    // + 8) % 8 = 7, making the lattice repeat every period points; period must be positive.
    const auto wrap = [period](int v) { return static_cast<std::uint32_t>(((v % period) + period) % period); };
    return static_cast<float>(hash(wrap(x), wrap(y), seed) >> 8) / 16777216.0f;
}

float smooth(float t) { return t * t * (3.0f - 2.0f * t); }

int floorInt(float v) {
    const int i = static_cast<int>(v);
    return v < static_cast<float>(i) ? i - 1 : i;
}

}  // namespace

// A zero state would stay zero under xorshift, so seed 0 is replaced.
Random::Random(std::uint32_t seed) : state(seed ? seed : 0x1234567u) {}

std::uint32_t Random::next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

float Random::uniform() { return static_cast<float>(next() >> 8) / 16777216.0f; }

float Random::range(float low, float high) { return low + (high - low) * uniform(); }

float valueNoise(float x, float y, int period, std::uint32_t seed) {
    const int x0 = floorInt(x), y0 = floorInt(y);
    const float fx = smooth(x - static_cast<float>(x0)), fy = smooth(y - static_cast<float>(y0));
    const float top =
        lattice(x0, y0, period, seed) + (lattice(x0 + 1, y0, period, seed) - lattice(x0, y0, period, seed)) * fx;
    const float bottom = lattice(x0, y0 + 1, period, seed) +
                         (lattice(x0 + 1, y0 + 1, period, seed) - lattice(x0, y0 + 1, period, seed)) * fx;
    return top + (bottom - top) * fy;
}

float fractalNoise(float x, float y, int period, int octaves, std::uint32_t seed) {
    float sum = 0.0f, weight = 0.5f, total = 0.0f;
    for (int octave = 0; octave < octaves; ++octave) {
        sum += weight * valueNoise(x, y, period, seed + static_cast<std::uint32_t>(octave) * 101u);
        total += weight;
        x *= 2.0f;
        y *= 2.0f;
        period *= 2;
        weight *= 0.5f;
    }
    // Dividing by the summed weights maps the result back to 0..1.
    return sum / total;
}
