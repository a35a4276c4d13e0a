// Lines of text over the picture in the programs' own pixel font, on a dark band so they read
// over any frame of the show.
#pragma once

#include <string>
#include <vector>

struct OverlayLine {
    std::string text;
    bool warning = false;  // drawn in the warning colour
};

enum class OverlayCorner { top, bottom };

// Draws the lines at the window's top or bottom left; leaves the GL state as it found it.
void drawOverlay(const std::vector<OverlayLine>& lines, OverlayCorner corner, int windowWidth, int windowHeight);
