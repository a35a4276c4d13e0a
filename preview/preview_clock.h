// The clock the show's author controls: the show time, paused or running, the jumps the keys
// make, and a loop. Times are seconds of the show; the frames it steps are those of 60 per second.
#pragma once

constexpr int previewFramesPerSecond = 60;
constexpr double showEnd = 94.0;    // the fade-out is over: the time stops here
constexpr double fadeOutAt = 90.0;  // where End goes

struct PreviewClock {
    double time = 0.0;
    bool paused = false;
    double loopStart = 0.0;
    double loopEnd = showEnd;
    bool looping = false;
};

// The nearest frame's time.
double snappedToFrame(double seconds);

// Moves to a time, on a frame and within the show.
void jumpTo(PreviewClock& clock, double seconds);
void jumpBy(PreviewClock& clock, double seconds);
// One frame back or on; only while paused (false, and nothing changes, while running).
bool stepFrame(PreviewClock& clock, int frames);
// Sets the loop's start or end at the current time; an end at or before the start, or a start at
// or after the end, moves the other to the show's start or end.
void setLoopStart(PreviewClock& clock);
void setLoopEnd(PreviewClock& clock);

// The running clock reaching `seconds`: wraps to the loop's start past its end while looping,
// stops paused at the show's end. True when it jumped back (the music must follow).
bool runTo(PreviewClock& clock, double seconds);

// The show's frames before `seconds` at 60 per second (the frame at `seconds` itself when it lies
// on one being the next), and the demo time to draw it at: exactly the frame's when it lies on one.
long long framesBefore(double seconds);
double demoTimeOf(double seconds);
