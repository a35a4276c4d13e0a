// Frame recording: the clock the program reads (frame n is demo time n/fps), and the swap
// observer that takes each presented frame, with the music heard during it, to the writer.
#pragma once

#include "capture/frame_writer.h"
#include "capture/progress_line.h"

#include <cstdint>
#include <optional>
#include <string>

struct RecordingPlan {
    int width = 0;
    int height = 0;
    int fps = 0;
    bool video = false;  // an MP4 or PNG frames
    double from = 0.0;
    std::optional<double> to;
    std::optional<long long> stillFrame;
    bool sheet = false;
};

class FrameRecorder {
public:
    FrameRecorder(const RecordingPlan& plan, FrameWriter& writer, ProgressLine& progress);
    ~FrameRecorder();
    FrameRecorder(const FrameRecorder&) = delete;
    FrameRecorder& operator=(const FrameRecorder&) = delete;

    long long framesShown() const { return shown; }
    double lastTime() const { return latestTime; }
    bool stillTaken() const { return stillDone; }
    // Set when the program's window did not have the size asked for.
    const std::string& failure() const { return mismatch; }

private:
    std::int64_t readCounter();
    void onSwap(int width, int height);
    bool allTaken(long long frame) const;
    long long expectedLastFrame() const;
    void requestClose();

    RecordingPlan plan;
    FrameWriter& writer;
    ProgressLine& progress;
    bool zeroTaken = false;
    long long nextFrame = 0;
    std::optional<long long> drawing;  // the frame whose time the program has read, until its swap
    long long shown = 0;
    double latestTime = 0.0;
    bool videoDone = false;
    bool stillDone = false;
    bool closeRequested = false;
    std::string mismatch;
    std::vector<float> sound;
};

// Asks a running capture to stop after the current frame; safe to call from a signal handler.
void interruptCapture();
bool captureInterrupted();
