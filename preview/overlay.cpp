// The overlay: each font pixel a small quad, drawn in window pixels over the finished frame.

#include "preview/overlay.h"

#include "platform/pixel_font.h"

#include "platform/gl.h"

#include <algorithm>

namespace {

// Each font pixel is drawn as a 2x2 block of window pixels.
constexpr int pixelSize = 2;
constexpr int margin = 6;
// Lines leave two font rows between them and glyphs leave one column, scaled to window pixels.
constexpr int lineHeight = (glyphRows + 2) * pixelSize;
constexpr int glyphAdvance = (glyphColumns + 1) * pixelSize;

// Emits four vertices only, so it must run between a caller's glBegin(GL_QUADS) and glEnd.
void quad(int x, int y, int w, int h) {
    glVertex2i(x, y);
    glVertex2i(x + w, y);
    glVertex2i(x + w, y + h);
    glVertex2i(x, y + h);
}

void drawText(const std::string& text, int left, int top) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t* rows = glyphRowsOf(text[i]);
        const int x = left + static_cast<int>(i) * glyphAdvance;
        for (int row = 0; row < glyphRows; ++row) {
            for (int column = 0; column < glyphColumns; ++column) {
                // Column 0 tests bit 0x10, and each later column tests the next lower bit of the
                // row's byte.
                if (rows[row] & (0x10 >> column)) quad(x + column * pixelSize, top + row * pixelSize, pixelSize, pixelSize);
            }
        }
    }
}

}  // namespace

void beginWindowPixels(int windowWidth, int windowHeight) {
    // Everything set below is undone by the glPopAttrib in endWindowPixels.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Bottom is windowHeight and top is 0, so y grows downward as in window coordinates.
    glOrtho(0.0, windowWidth, windowHeight, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void endWindowPixels() {
    // Pops in the reverse order of the pushes, modelview then projection; glPopAttrib then
    // restores the matrix mode that was saved.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

void drawOverlay(const std::vector<OverlayLine>& lines, OverlayCorner corner, int windowWidth, int windowHeight,
                 int bottomSpace) {
    if (lines.empty()) return;
    std::size_t longest = 0;
    for (const OverlayLine& line : lines) longest = std::max(longest, line.text.size());
    // For example, 10 characters give 10 * glyphAdvance + 12 pixels.
    const int bandWidth = static_cast<int>(longest) * glyphAdvance + 2 * margin;
    // The last line's two spacing rows are not padded, so the margin below the text equals the one
    // above it.
    const int bandHeight = static_cast<int>(lines.size()) * lineHeight + 2 * margin - 2 * pixelSize;
    // A bottom band ends bottomSpace pixels above the window's lower edge.
    const int bandTop = corner == OverlayCorner::top ? 0 : windowHeight - bottomSpace - bandHeight;

    beginWindowPixels(windowWidth, windowHeight);

    // The band and all the text are drawn in one glBegin block; the band comes first so the text
    // blends over it.
    glBegin(GL_QUADS);
    glColor4f(0.0f, 0.0f, 0.0f, 0.65f);
    quad(0, bandTop, bandWidth, bandHeight);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].warning) {
            glColor4f(1.0f, 0.55f, 0.35f, 1.0f);
        } else {
            glColor4f(0.92f, 0.92f, 0.92f, 1.0f);
        }
        drawText(lines[i].text, margin, bandTop + margin + static_cast<int>(i) * lineHeight);
    }
    glEnd();

    endWindowPixels();
}
