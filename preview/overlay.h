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

// Draws the lines at the window's top or bottom left, the bottom ones `bottomSpace` pixels above its
// bottom edge; leaves the GL state as it found it.
void drawOverlay(const std::vector<OverlayLine>& lines, OverlayCorner corner, int windowWidth, int windowHeight,
                 int bottomSpace = 0);

// Between these two, drawing is in window pixels from the top left, flat and blended, over the
// finished frame; the GL state is as it was before afterwards.
void beginWindowPixels(int windowWidth, int windowHeight);
void endWindowPixels();
