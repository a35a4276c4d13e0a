// The writer thread: frames recorded on the program's thread are encoded or saved on this one,
// through a short queue, so rendering the next frame and writing this one overlap.
#pragma once

#include "capture/audio_track.h"
#include "capture/contact_sheet.h"
#include "capture/pending_file.h"
#include "capture/png_file.h"
#include "capture/video_encoder.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RecordedFrame {
    long long number = 0;
    BgrPicture picture;        // empty when no output shows this frame
    std::vector<float> sound;  // the frame's stretch of the sound track, for frames of the video
    bool toVideo = false;
    bool toStill = false;
    bool toSheet = false;
};

// Where frames go; absent outputs are null or empty.
struct FrameOutputs {
    int fps = 0;
    VideoEncoder* encoder = nullptr;   // the MP4's picture
    std::string framesDir;             // PNG frames instead of an MP4
    std::deque<PendingFile>* frameFiles = nullptr;  // those frames, until they are published
    AudioTrack* soundTrack = nullptr;  // the video's sound, with either
    std::string soundDestination;      // the file the sound ends up in, for messages
    PendingFile* still = nullptr;
    ContactSheet* sheet = nullptr;
};

class FrameWriter {
public:
    explicit FrameWriter(const FrameOutputs& outputs);
    ~FrameWriter();
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Hands a frame over; waits while the queue is full (by frames or by bytes).
    void push(RecordedFrame frame);
    // Writes everything queued and ends the thread.
    void finish();

    bool failed() const { return failure.load(); }
    std::string failureMessage();
    long long videoFrames() const { return writtenVideoFrames.load(); }

private:
    void run();
    void write(const RecordedFrame& frame);
    void fail(const std::string& message);

    // A few frames smooth out the encoder's uneven pace; at 3840x2160 one frame is 25 MB, and the
    // queue holds one there, so that tool and encoder together stay under 1 GiB.
    static constexpr std::size_t capacity = 3;
    static constexpr std::size_t byteBudget = 24u << 20;

    FrameOutputs outputs;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<RecordedFrame> queue;
    std::size_t queuedBytes = 0;  // the queued pictures' pixels
    bool closing = false;
    std::atomic<bool> failure{false};
    std::string message;  // guarded by mutex
    std::atomic<long long> writtenVideoFrames{0};
    std::thread thread;
};
