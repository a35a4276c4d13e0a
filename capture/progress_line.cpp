// At most a few updates a second: the terminal must not slow the rendering down.

#include "capture/progress_line.h"

#include <unistd.h>

#include <cstdio>

namespace {

constexpr auto updateInterval = std::chrono::milliseconds(250);

}  // namespace

// Whether the line is shown is fixed once, here: when stderr is not a terminal (redirected to a
// file or pipe), update and end return at once and nothing is ever written.
ProgressLine::ProgressLine() : shown(isatty(STDERR_FILENO) == 1) {}

void ProgressLine::update(long long frame, double time, long long lastFrame) {
    if (!shown) return;
    const auto now = std::chrono::steady_clock::now();
    // A negative firstFrame means no frame has been seen yet, so the first update sets the
    // starting frame and time that the rate is measured from.
    if (firstFrame < 0) {
        firstFrame = frame;
        started = now;
    }
    latestFrame = frame;
    latestTime = time;
    latestLast = lastFrame;
    // The latest values are kept even when this call prints nothing, so end can show the true
    // final state. The first call prints at once because printed is false; after that, printing
    // happens at most once per interval.
    if (printed && now - lastPrint < updateInterval) return;
    lastPrint = now;
    print(frame, time, lastFrame);
}

void ProgressLine::end() {
    if (!shown || !printed) return;
    print(latestFrame, latestTime, latestLast);
    std::fputc('\n', stderr);
    // Clearing printed makes a second end do nothing.
    printed = false;
}

void ProgressLine::print(long long frame, double time, long long lastFrame) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The rate counts frames since the first update, per wall-clock second. For example, a first
    // frame of 100 and frame 400 after 10 s give 30 fps.
    const double rate = seconds > 0.0 ? static_cast<double>(frame - firstFrame) / seconds : 0.0;
    long long left = 0;
    // The remaining time is rounded to the nearest second. For example, lastFrame 1000, frame 400
    // and 30 fps give 20 s, shown as 0:20.
    if (lastFrame > frame && rate > 0.0) left = static_cast<long long>((lastFrame - frame) / rate + 0.5);
    // The \r returns to the start of the line, and the escape sequence clears what is left of the
    // old text, so a shorter line leaves no stale characters behind.
    std::fprintf(stderr, "\rframe %lld/%lld  %.2f s  %.1f fps  %lld:%02lld left\x1b[K", frame, lastFrame, time, rate,
                 left / 60, left % 60);
    std::fflush(stderr);
    printed = true;
}
