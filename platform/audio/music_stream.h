// A music stream: a decoder thread of its own that reads the file with libsndfile in small blocks,
// converts them to stereo at the output's rate and keeps a ring ahead of the mixer. Start at
// MusicStream::decode in music_stream.cpp; how far ahead and how often are in real_time_rules.h.
#pragma once

#include "platform/audio/frame_ring.h"
#include "platform/audio/music_file.h"
#include "platform/audio/resampler.h"
#include "platform/bass.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

namespace audio {

using Clock = std::chrono::steady_clock;

class MusicStream {
public:
    // Any thread but the device's; throws std::system_error when no decoder thread can be started.
    MusicStream(const DecodeSource& opened, int outputRate, HSTREAM streamHandle, bool freeAtEnd, std::string name);
    // Any thread but the device's, once the mixer no longer sees the stream: joins the decoder.
    ~MusicStream();

    MusicStream(const MusicStream&) = delete;
    MusicStream& operator=(const MusicStream&) = delete;

    // Mixer thread: adds what is ready of the next `frames` frames to `out`, without waiting;
    // returns how many.
    std::size_t mixInto(float* out, std::size_t frames) { return ring.mixInto(out, frames); }
    // Mixer thread: drops up to `frames` frames unheard, as far as they are decoded.
    void skip(std::uint64_t frames) { ring.skip(frames); }
    // Mixer thread: frames mixed or skipped since the start.
    std::uint64_t position() const { return ring.position(); }

    // For the offline mixer, which may wait: until a frame is ready or the file has ended.
    void waitForFrames();
    // For the offline mixer: the decoder need not wait for its next look to fill the space.
    void wakeDecoder();

    // Any thread: every decoded frame has been mixed.
    bool finished() const { return ring.drained(); }

    // Any thread but the device's: waits until the decoder is a full ring ahead or has reached the
    // end, for at most `limit`, so that the mixer's first buffers never find a decoder that has
    // only just started.
    void waitForLead(std::chrono::milliseconds limit);

    const HSTREAM handle;
    const bool autoFree;
    const std::string fileName;  // as the caller named it, to open it again at another position
    bool playing = false;  // guarded by the output's mutex
    // The mixer's own: when the device was first given this stream, the zero of its clock, and
    // how far ahead of that clock the device has taken it at most since (see keepToClock).
    bool clockStarted = false;
    Clock::time_point clockStart;
    std::int64_t leastLag = std::numeric_limits<std::int64_t>::max();

private:
    void decode();
    bool push(const float* frames, std::size_t count);

    const DecodeSource source;
    Resampler resampler;  // used by the decoder thread only
    // A file slower than the output is read fewer frames at a time (at least one), so that a
    // block's output stays about a block long: a file of a few frames per second would otherwise
    // come out as millions of frames at once.
    const sf_count_t blockFrames;
    FrameRing ring;
    // Only for sleeping: the decoder on a full ring, the offline mixer and the start on an empty one.
    std::mutex wakeMutex;
    std::condition_variable spaceFreed;
    std::condition_variable framesAdded;
    bool stopRequested = false;  // guarded by wakeMutex
    std::thread decoder;
};

}  // namespace audio
