// The lock-free ring's reads and writes (declared in frame_ring.h). The reader's loads of the
// writer's end mark and position come in that order, so that an end seen means every frame written.

#include "platform/audio/frame_ring.h"

#include "platform/audio/output_format.h"

#include <algorithm>

namespace audio {

// Positions are counted in frames from the start and never wrap; only the index into samples
// wraps, modulo capacity times two channels.
FrameRing::FrameRing(std::size_t frames) : capacityFrames(frames), samples(frames * outputChannels) {}

std::size_t FrameRing::mixInto(float* out, std::size_t frames) {
    const std::uint64_t read = readFrame.load(std::memory_order_relaxed);
    const bool ended = writerEnded.load(std::memory_order_acquire);
    const std::uint64_t written = writeFrame.load(std::memory_order_acquire);
    // held never exceeds capacity, because write takes at most room(). With written 100, read 90
    // and frames 512, count is 10, and the rest of out keeps what the caller put there.
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(frames, written - read));
    for (std::size_t i = 0; i < count * outputChannels; ++i) {
        // With capacity 4 frames (8 samples), read 3 and i 3, the index is (6 + 3) % 8 = 1.
        out[i] += samples[(read * outputChannels + i) % samples.size()];
    }
    // The release store hands the freed slots to room()'s acquire load, so the writer cannot
    // overwrite samples before they are read.
    readFrame.store(read + count, std::memory_order_release);
    // Only the reader sets drainedFlag.
    if (ended && read + count == written) drainedFlag = true;
    return count;
}

void FrameRing::skip(std::uint64_t frames) {
    const std::uint64_t read = readFrame.load(std::memory_order_relaxed);
    const std::uint64_t written = writeFrame.load(std::memory_order_acquire);
    // The read position never passes the write position: asked for 5000 frames with 300 held, it
    // advances by 300.
    readFrame.store(read + std::min(frames, written - read), std::memory_order_release);
}

std::size_t FrameRing::room() const {
    const std::uint64_t written = writeFrame.load(std::memory_order_relaxed);
    // With capacity 65536, written 70000 and read 10000, room is 5536.
    return capacityFrames - static_cast<std::size_t>(written - readFrame.load(std::memory_order_acquire));
}

void FrameRing::write(const float* frames, std::size_t count) {
    const std::uint64_t written = writeFrame.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < count * outputChannels; ++i) {
        samples[(written * outputChannels + i) % samples.size()] = frames[i];
    }
    // The release store publishes the sample writes before the reader's acquire load can see the
    // new count.
    writeFrame.store(written + count, std::memory_order_release);
}

}  // namespace audio
