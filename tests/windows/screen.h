// The Wine session's display as a person sees it, and the pictures compared with the capture
// tool's frames.
#pragma once

#include "tests/support/x_screen.h"

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// The picture shrunk by averaging square blocks of `block` pixels.
Picture shrunk(const Picture& picture, int block);
double meanLevel(const Picture& picture);
// The mean absolute difference of two pictures of one size, per colour channel, from 0 to 255.
double meanDifference(const Picture& a, const Picture& b);
// A PNG file's pixels (an empty picture when it cannot be read).
Picture loadPng(const std::string& path);

// The whole screen, as a person sees it.
Picture screenshot(const XScreen& screen);
