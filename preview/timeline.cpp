// The timeline drawn in window pixels with the overlay's flat quads, and the mouse on it.

#include "preview/timeline.h"

#include "app/show_frame.h"
#include "preview/overlay.h"
#include "scene/scene.h"

#include "platform/gl.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int markRows = 8;    // the fades and the camera's pause, along the strip's top
constexpr int loopRows = 2;    // the loop along its bottom
constexpr int levelTop = markRows + 2;  // the loudness between them
// The loudness gets the rows left after the marks, a two-row gap and the loop. With a strip 40
// rows high that is 40 - 10 - 2 = 28.
constexpr int levelRows = timelineHeight - levelTop - loopRows;

// Linear and unclamped: 0 s is column 0, showEnd is the right edge, and later times fall beyond
// it.
float columnAt(double seconds, int windowWidth) { return static_cast<float>(seconds / showEnd * windowWidth); }

// Corners in drawing order for GL_QUADS, inside a glBegin the caller opens.
void quad(float left, float top, float right, float bottom) {
    glVertex2f(left, top);
    glVertex2f(right, top);
    glVertex2f(right, bottom);
    glVertex2f(left, bottom);
}

// The fades as the veil's opacity, full at the strip's top, and the camera's pause as a bar.
void drawMarks(int width, int top) {
    // Rows grow downwards, so ground, the bottom of the marks, has a larger y than peak.
    const float ground = static_cast<float>(top + markRows);
    const float peak = static_cast<float>(top + 1);
    glColor4f(0.75f, 0.75f, 0.75f, 1.0f);
    // The fade-in falls from peak at 0 to the ground at fadeLength. The fade-out rises from the
    // ground at fadeOutStart to peak at its end.
    glBegin(GL_TRIANGLES);
    glVertex2f(columnAt(0.0, width), peak);
    glVertex2f(columnAt(0.0, width), ground);
    glVertex2f(columnAt(fadeLength, width), ground);
    glVertex2f(columnAt(fadeOutStart, width), ground);
    glVertex2f(columnAt(fadeOutStart + fadeLength, width), ground);
    glVertex2f(columnAt(fadeOutStart + fadeLength, width), peak);
    glEnd();
    glColor4f(0.85f, 0.45f, 0.95f, 1.0f);
    glBegin(GL_QUADS);
    quad(columnAt(cameraPauseBegins, width), static_cast<float>(top + 2), columnAt(cameraPauseEnds, width),
         ground - 1.0f);
    glEnd();
}

// The loudest step of the music within a column, 0 to 1.
float columnLevel(const std::vector<float>& levels, int x, int width) {
    // The loudness step at a column's left edge.
    const auto step = [&](int column) {
        return static_cast<std::size_t>(std::floor(timelineTimeAt(column, width) * loudnessStepsPerSecond));
    };
    const std::size_t first = step(x);
    // Each column reads at least one step, so narrow columns repeat a step rather than read none.
    // With 10 steps a second, showEnd 100 and 500 columns, column 3 spans 0.6 to 0.8 s and reads
    // steps 6 and 7.
    const std::size_t end = std::max(step(x + 1), first + 1);
    float loudest = 0.0f;
    // Steps past the end of levels are ignored, so a column there reads 0 and draws as silence.
    for (std::size_t i = first; i < end && i < levels.size(); ++i) loudest = std::max(loudest, levels[i]);
    return loudest;
}

// Each column a bar about the middle row, one row high in silence.
void drawLoudness(const std::vector<float>& levels, int width, int top) {
    if (levels.empty()) return;
    const int middle = top + levelTop + levelRows / 2;
    glColor4f(0.35f, 0.75f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    for (int x = 0; x < width; ++x) {
        // reach runs from 0 to levelRows/2 - 1, so the bar is 2*reach+1 rows high and stays within
        // the loudness rows.
        const int reach = static_cast<int>(std::lround(columnLevel(levels, x, width) * (levelRows / 2 - 1)));
        quad(static_cast<float>(x), static_cast<float>(middle - reach), static_cast<float>(x + 1),
             static_cast<float>(middle + reach + 1));
    }
    glEnd();
}

}  // namespace

double timelineTimeAt(int x, int windowWidth) {
    // A width of zero or less gives 0 rather than dividing by it.
    return windowWidth > 0 ? static_cast<double>(x) * showEnd / windowWidth : 0.0;
}

TimelineEffect Timeline::take(const PointerEvent& event, PreviewClock& clock, bool shown, int windowWidth,
                              int windowHeight) {
    switch (event.kind) {
    case PointerEvent::Kind::press:
        // A press counts only while the strip is shown and on its rows, from top down.
        if (!shown || event.y < windowHeight - timelineHeight) return TimelineEffect::none;
        held = true;
        jumpTo(clock, timelineTimeAt(event.x, windowWidth));
        return TimelineEffect::held;
    case PointerEvent::Kind::drag:
        // Drags and releases count only after a press on the strip. A drag begun on the picture
        // never moves the clock, even across the strip.
        if (!held) return TimelineEffect::none;
        jumpTo(clock, timelineTimeAt(event.x, windowWidth));
        return TimelineEffect::held;
    case PointerEvent::Kind::release:
        if (!held) return TimelineEffect::none;
        held = false;
        // The release jumps once more to where the pointer was let go before reporting letGo.
        jumpTo(clock, timelineTimeAt(event.x, windowWidth));
        return TimelineEffect::letGo;
    case PointerEvent::Kind::wheel:
        // The wheel steps frames wherever the pointer is, shown or not.
        return stepFrame(clock, event.wheelSteps) ? TimelineEffect::stepped : TimelineEffect::none;
    }
    return TimelineEffect::none;
}

void Timeline::draw(const PreviewClock& clock, int windowWidth, int windowHeight) const {
    const int top = windowHeight - timelineHeight;
    const float width = static_cast<float>(windowWidth);
    beginWindowPixels(windowWidth, windowHeight);
    glBegin(GL_QUADS);
    glColor4f(0.0f, 0.0f, 0.0f, 0.65f);
    quad(0.0f, static_cast<float>(top), width, static_cast<float>(windowHeight));
    // The loop's range stays visible but dimmed while looping is off.
    glColor4f(1.0f, 0.8f, 0.25f, clock.looping ? 1.0f : 0.35f);
    quad(columnAt(clock.loopStart, windowWidth), static_cast<float>(windowHeight - loopRows),
         columnAt(clock.loopEnd, windowWidth), static_cast<float>(windowHeight));
    glEnd();
    drawMarks(windowWidth, top);
    drawLoudness(levels, windowWidth, top);
    // The playhead is rounded to a whole column and drawn two pixels wide about it, last, so it
    // lies over the marks and loudness.
    const float playhead = std::round(columnAt(clock.time, windowWidth));
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    quad(playhead - 1.0f, static_cast<float>(top), playhead + 1.0f, static_cast<float>(windowHeight));
    glEnd();
    endWindowPixels();
}
