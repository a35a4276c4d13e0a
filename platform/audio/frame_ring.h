// The ring between a stream's decoder thread and the mixer: stereo frames in order, handed over
// without a lock, so that the device callback never waits on the decoder. Start at mixInto.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace audio {

// One writer and one reader: the decoder alone advances writeFrame and the mixer alone readFrame
// (the device callback, or audioRenderOffline under the output's lock, never both at once).
class FrameRing {
public:
    explicit FrameRing(std::size_t frames);

    // Mixer thread: adds what is ready of the next `frames` frames to `out`, without waiting;
    // returns how many.
    std::size_t mixInto(float* out, std::size_t frames);
    // Mixer thread: drops up to `frames` frames unheard, as far as they are written.
    void skip(std::uint64_t frames);
    // Mixer thread: frames mixed or skipped since the start.
    std::uint64_t position() const { return readFrame.load(std::memory_order_relaxed); }

    // Decoder thread: how many frames write may take now.
    std::size_t room() const;
    // Decoder thread: appends `count` frames, at most room().
    void write(const float* frames, std::size_t count);
    // Decoder thread: nothing more will be written.
    void markEnded() { writerEnded = true; }

    // Any thread.
    std::size_t capacity() const { return capacityFrames; }
    std::uint64_t held() const { return writeFrame - readFrame; }  // written and not yet mixed
    bool ended() const { return writerEnded; }
    // Every frame written has been mixed and nothing more will be.
    bool drained() const { return drainedFlag; }

private:
    const std::size_t capacityFrames;
    std::vector<float> samples;
    std::atomic<std::uint64_t> readFrame{0};   // frames mixed or skipped since the start
    std::atomic<std::uint64_t> writeFrame{0};  // frames written since the start
    std::atomic<bool> writerEnded{false};
    std::atomic<bool> drainedFlag{false};
};

}  // namespace audio
