// A display as a person sees it, and the pictures compared with the capture tool's frames of the
// same show.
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

// The Linux program's frames (the capture tool's, of the show in `show`) from `from` to `to`
// seconds, `fps` a second, into `frames`, for screenshots like `screenshot`.
bool captureLinuxFrames(const std::string& show, const std::string& frames, const Picture& screenshot, double from,
                        double to, int fps = 10);

struct FrameMatch {
    double time = -1;
    double difference = 255;
    double farthest = 0;  // the largest difference among the frames, for scale
};

// The captured frame nearest to the screenshot.
FrameMatch nearestFrame(const std::string& frames, const Picture& screenshot, int fps = 10);
// The same among the Linux program's frames from `from` to `to` seconds, captured into `work`.
FrameMatch nearestLinuxFrame(const std::string& show, const std::string& work, const Picture& screenshot, double from,
                        double to);
