// A full-screen black veil whose opacity runs linearly over a fixed duration from its first frame.
#pragma once

#include <cstdint>

constexpr std::int32_t FadeFromBlack = 16;
constexpr std::int32_t FadeToBlack = 17;

struct FadeOverlay {
    float start;
    float elapsed;
    std::int32_t started;
    std::int32_t kind;
    float duration;
    float progress;
};

void drawFade(FadeOverlay& fade, float demoTime);
