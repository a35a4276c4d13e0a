// Runs inside the program's SwapBuffers, on its thread, with its GL context current.

#include "capture/frame_recorder.h"

#include "platform/audio_control.h"
#include "platform/linux/control.h"

#include <GL/gl.h>
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Only for the progress estimate: the program itself decides when the show is over.
constexpr double showLength = 94.0;

std::atomic<bool> interruptRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// The back buffer as the swap is about to show it, rows from the top.
BgrPicture readBackBuffer(int width, int height) {
    BgrPicture picture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPushAttrib(GL_PIXEL_MODE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, picture.pixels.data());
    glPopAttrib();
    glPopClientAttrib();
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::swap_ranges(picture.pixels.begin() + top * rowBytes, picture.pixels.begin() + (top + 1) * rowBytes,
                         picture.pixels.begin() + bottom * rowBytes);
    }
    return picture;
}

}  // namespace

void interruptCapture() { interruptRequested = true; }

bool captureInterrupted() { return interruptRequested; }

FrameRecorder::FrameRecorder(const RecordingPlan& recordingPlan, FrameWriter& frameWriter, ProgressLine& progressLine)
    : plan(recordingPlan), writer(frameWriter), progress(progressLine) {
    platformSetClock([this] { return readCounter(); }, plan.fps);
    platformOnSwap([this](int width, int height) { onSwap(width, height); });
}

FrameRecorder::~FrameRecorder() {
    platformOnSwap(nullptr);
    platformSetClock(nullptr, 0);
}

// The program reads the counter once for its zero, then once per drawn frame: frame n reads n.
std::int64_t FrameRecorder::readCounter() {
    if (!zeroTaken) {
        zeroTaken = true;
        return 0;
    }
    drawing = nextFrame;
    return nextFrame++;
}

void FrameRecorder::onSwap(int width, int height) {
    if (!drawing) return;  // a swap before the show's first frame, such as the window's opening one
    const long long n = *drawing;
    drawing.reset();
    const double t = static_cast<double>(n) / plan.fps;
    ++shown;
    latestTime = t;
    if (width != plan.width || height != plan.height) {
        mismatch = "the show's window is " + std::to_string(width) + "x" + std::to_string(height) + ", not " +
                   std::to_string(plan.width) + "x" + std::to_string(plan.height);
        return requestClose();
    }

    RecordedFrame frame;
    frame.number = n;
    frame.toVideo = plan.video && !videoDone && t >= plan.from;
    if (frame.toVideo && plan.to && t >= *plan.to) videoDone = true;
    frame.toStill = plan.stillFrame && n == *plan.stillFrame;
    frame.toSheet = plan.sheet && onSheet(n, plan.fps);
    stillDone = stillDone || frame.toStill;

    // The music of this frame's stretch of time, at the level the program set while drawing it.
    // It is mixed for every frame, written or not, so the music keeps pace with the picture.
    sound.resize(soundFramesOf(n, plan.fps) * soundChannels);
    audioRenderOffline(sound.data(), sound.size() / soundChannels);
    if (frame.toVideo) frame.sound = sound;

    if (frame.toVideo || frame.toStill || frame.toSheet) {
        frame.picture = readBackBuffer(width, height);
        writer.push(std::move(frame));
    }
    progress.update(n, t, expectedLastFrame());
    if (captureInterrupted() || writer.failed() || allTaken(n)) requestClose();
}

bool FrameRecorder::allTaken(long long frame) const {
    if (plan.video && !videoDone) return false;
    if (plan.stillFrame && frame < *plan.stillFrame) return false;
    if (plan.sheet && frame < lastSheetFrame(plan.fps)) return false;
    return true;
}

long long FrameRecorder::expectedLastFrame() const {
    const long long showEnd = static_cast<long long>(showLength * plan.fps) + 1;
    long long last = 0;
    if (plan.video) last = plan.to ? static_cast<long long>(std::ceil(*plan.to * plan.fps)) : showEnd;
    if (plan.stillFrame) last = std::max(last, *plan.stillFrame);
    if (plan.sheet) last = std::max(last, lastSheetFrame(plan.fps));
    return std::min(last, showEnd);
}

// The program ends through its own loop: the quit event reaches its window as a close request.
void FrameRecorder::requestClose() {
    if (closeRequested) return;
    closeRequested = true;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}
