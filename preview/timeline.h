// The timeline: a strip along the window's bottom edge, across its whole width, from the show's
// start at its left edge to its end at the right, shown with the overlay. It draws the music's
// loudness, the fades, the camera's pause, the loop and the playhead; a click on it moves the
// clock there, and a drag holds the clock under the pointer until it is let go.
#pragma once

#include "preview/music_loudness.h"
#include "preview/preview_clock.h"
#include "preview/preview_window.h"

#include <string>
#include <vector>

constexpr int timelineHeight = 40;

// What a pointer event did to the clock.
enum class TimelineEffect {
    none,
    held,     // moved under the pointer, held there while the button is down
    letGo,    // the drag ended: the clock is where it was let go
    stepped,  // the wheel stepped frames while paused
};

// The show time at a column of the window.
double timelineTimeAt(int x, int windowWidth);

class Timeline {
public:
    // The music's file is a new one: its loudness is measured anew.
    void musicChanged(const std::string& file) { loudness.measure(file); }
    // True when a new measure of the loudness has arrived since the last call.
    bool takeLoudness() { return loudness.take(levels); }

    // A press on the strip starts a drag only while the strip is `shown`; the wheel steps frames
    // anywhere over the picture.
    TimelineEffect take(const PointerEvent& event, PreviewClock& clock, bool shown, int windowWidth, int windowHeight);
    bool dragging() const { return held; }

    // Draws the strip over the finished frame; leaves the GL state as it found it.
    void draw(const PreviewClock& clock, int windowWidth, int windowHeight) const;

private:
    MusicLoudness loudness;
    std::vector<float> levels;
    bool held = false;
};
