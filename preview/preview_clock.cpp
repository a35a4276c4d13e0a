// The author's clock: plain arithmetic on show time, kept on the show's frames where keys put it.

#include "preview/preview_clock.h"

#include <algorithm>
#include <cmath>

namespace {

// The length of one frame in seconds, 1/60.
constexpr double frame = 1.0 / previewFramesPerSecond;

// Within a millionth of a frame of frame k counts as on it.
bool onFrame(double seconds, long long* k) {
    const double frames = seconds * previewFramesPerSecond;
    *k = std::llround(frames);
    // The tolerance absorbs the rounding from dividing by 60 in snappedToFrame, so a snapped time
    // counts as on its frame.
    return std::fabs(frames - static_cast<double>(*k)) < 1e-6;
}

}  // namespace

double snappedToFrame(double seconds) {
    // For example, 1.009 s is 60.54 frames, which rounds to 61, giving 1.01667 s.
    return static_cast<double>(std::llround(seconds * previewFramesPerSecond)) / previewFramesPerSecond;
}

void jumpTo(PreviewClock& clock, double seconds) { clock.time = snappedToFrame(std::clamp(seconds, 0.0, showEnd)); }

// Snaps the current time first, so a jump from between frames lands on a frame.
void jumpBy(PreviewClock& clock, double seconds) { jumpTo(clock, snappedToFrame(clock.time) + seconds); }

bool stepFrame(PreviewClock& clock, int frames) {
    if (!clock.paused) return false;
    // A negative frames value steps back; jumpTo keeps the result within 0 to showEnd.
    jumpBy(clock, frames * frame);
    return true;
}

void setLoopStart(PreviewClock& clock) {
    clock.loopStart = snappedToFrame(clock.time);
    // An end at or before the new start moves to showEnd.
    if (clock.loopEnd <= clock.loopStart) clock.loopEnd = showEnd;
}

void setLoopEnd(PreviewClock& clock) {
    clock.loopEnd = snappedToFrame(clock.time);
    if (clock.loopStart >= clock.loopEnd) clock.loopStart = 0.0;
}

bool runTo(PreviewClock& clock, double seconds) {
    // Wraps only when the time crosses loopEnd from at or before it, so a time already past the
    // end, for example after a jump, runs on. This check comes before the show-end check, so a
    // loop ending at 94 wraps instead of stopping.
    if (clock.looping && clock.loopEnd > clock.loopStart && clock.time <= clock.loopEnd && seconds > clock.loopEnd) {
        clock.time = clock.loopStart;
        return true;
    }
    if (seconds >= showEnd) {
        clock.time = showEnd;
        clock.paused = true;
        return false;
    }
    clock.time = std::max(seconds, 0.0);
    return false;
}

long long framesBefore(double seconds) {
    long long k = 0;
    if (onFrame(seconds, &k)) return k;
    // For example, 1.005 s is 60.3 frames, so 61 frames come before it, while exactly 1.0 s gives
    // 60.
    return static_cast<long long>(std::ceil(seconds * previewFramesPerSecond));
}

double demoTimeOf(double seconds) {
    long long k = 0;
    if (onFrame(seconds, &k)) return static_cast<double>(k) / previewFramesPerSecond;
    // A time between frames is drawn unchanged.
    return seconds;
}
