// Screenshots of an X server the program draws on; PNG reading through DevIL; the capture tool's
// frames of the same show.

#include "tests/support/screen.h"

#include <IL/il.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

// Leftover pixels past a whole block are dropped. For example, 1920x1080 in blocks of 16 gives
// 120x67, and the bottom 8 rows are never read.
Picture shrunk(const Picture& picture, int block) {
    Picture small;
    small.width = picture.width / block;
    small.height = picture.height / block;
    small.rgb.assign(static_cast<size_t>(small.width * small.height * 3), 0);
    for (int y = 0; y < small.height; ++y) {
        for (int x = 0; x < small.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                unsigned sum = 0;
                for (int dy = 0; dy < block; ++dy) {
                    for (int dx = 0; dx < block; ++dx) {
                        sum += picture.rgb[static_cast<size_t>(((y * block + dy) * picture.width + x * block + dx) * 3 + c)];
                    }
                }
                // Each channel of a block is summed and divided by block*block, rounding down.
                small.rgb[static_cast<size_t>((y * small.width + x) * 3 + c)] = static_cast<std::uint8_t>(sum / (block * block));
            }
        }
    }
    return small;
}

double meanLevel(const Picture& picture) {
    double sum = 0;
    for (std::uint8_t value : picture.rgb) sum += value;
    // Every channel byte counts equally, so the result runs from 0 for black to 255 for white, and
    // an empty picture gives 0.
    return picture.rgb.empty() ? 0.0 : sum / static_cast<double>(picture.rgb.size());
}

double meanDifference(const Picture& a, const Picture& b) {
    // Pictures of different sizes, or two empty ones, count as wholly different (255), so a
    // picture that failed to load never matches.
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 255.0;
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(static_cast<int>(a.rgb[i]) - static_cast<int>(b.rgb[i]));
    return sum / static_cast<double>(a.rgb.size());
}

Picture loadPng(const std::string& path) {
    // DevIL is started once per process, with images read top row first so that their rows line up
    // with the screenshots.
    static const bool started = (ilInit(), ilEnable(IL_ORIGIN_SET), ilOriginFunc(IL_ORIGIN_UPPER_LEFT), true);
    (void)started;
    Picture picture;
    const ILuint image = ilGenImage();
    ilBindImage(image);
    // When the load or the conversion fails, the picture stays empty with a width and height of 0.
    if (ilLoad(IL_PNG, path.c_str()) && ilConvertImage(IL_RGB, IL_UNSIGNED_BYTE)) {
        picture.width = ilGetInteger(IL_IMAGE_WIDTH);
        picture.height = ilGetInteger(IL_IMAGE_HEIGHT);
        const ILubyte* data = ilGetData();
        picture.rgb.assign(data, data + static_cast<size_t>(picture.width * picture.height * 3));
    }
    ilDeleteImage(image);
    return picture;
}

Picture screenshot(const XScreen& screen) {
    const WindowPicture shot = screen.screenshot();
    Picture picture;
    picture.width = shot.width;
    picture.height = shot.height;
    picture.rgb.reserve(shot.pixels.size() * 3);
    for (std::uint32_t pixel : shot.pixels) {
        // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, and the top byte is
        // dropped. For example, 0x00FF8000 gives 255, 128, 0.
        picture.rgb.push_back(static_cast<std::uint8_t>(pixel >> 16 & 0xFF));
        picture.rgb.push_back(static_cast<std::uint8_t>(pixel >> 8 & 0xFF));
        picture.rgb.push_back(static_cast<std::uint8_t>(pixel & 0xFF));
    }
    return picture;
}

// Drawn at half the screenshots' size to keep the tests short; pictures are compared in blocks of
// 16 screen pixels.
bool captureLinuxFrames(const std::string& show, const std::string& frames, const Picture& screenshot, double from,
                        double to, int fps) {
    // Frames left from an earlier run are removed first, so the search sees only this range.
    fs::remove_all(frames);
    char range[96];
    std::snprintf(range, sizeof(range), "--from %.1f --to %.1f", from, to);
    // The offscreen video driver and dummy audio driver let the capture run with no display and no
    // sound device. Its output is discarded, and only the exit status is checked.
    const std::string capture = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" VORTIQ_BINARY_DIR
                                "/capture/vortiq-capture' --show '" + show + "' --size " +
                                std::to_string(screenshot.width / 2) + "x" + std::to_string(screenshot.height / 2) +
                                " --fps " + std::to_string(fps) + " " + range + " --frames '" + frames + "' >/dev/null 2>&1";
    return std::system(capture.c_str()) == 0;
}

FrameMatch nearestFrame(const std::string& frames, const Picture& screenshot, int fps) {
    FrameMatch best;
    const Picture seen = shrunk(screenshot, 16);
    std::error_code missing;
    // A missing folder sets the error code instead of throwing, which leaves the default match:
    // time -1 and difference 255.
    for (const auto& entry : fs::directory_iterator(frames, missing)) {
        if (entry.path().extension() != ".png") continue;
        // Frames are drawn at half the screenshot's size, so shrinking them by 8 matches the
        // screenshot shrunk by 16. For example, 1920x1080 and 960x540 both become 120x67.
        const double difference = meanDifference(seen, shrunk(loadPng(entry.path().string()), 8));
        best.farthest = std::max(best.farthest, difference);
        if (difference < best.difference) {
            best.difference = difference;
            // The frame number is read from the name after its first six characters and divided by
            // fps. For example, frame 670 at 10 frames a second is 67 s.
            best.time = std::stod(entry.path().stem().string().substr(6)) / fps;
        }
    }
    return best;
}

FrameMatch nearestLinuxFrame(const std::string& show, const std::string& work, const Picture& screenshot, double from,
                        double to) {
    const std::string frames = work + "/frames";
    // A failed capture gives the same default match as an empty folder: time -1 and difference
    // 255.
    if (!captureLinuxFrames(show, frames, screenshot, from, to)) return FrameMatch();
    // Both calls use the default of 10 frames a second, so the frame numbers divide back into the
    // same seconds.
    return nearestFrame(frames, screenshot);
}
