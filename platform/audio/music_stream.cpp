// A stream's decoder thread and the waits around it (declared in music_stream.h). A fix to what a
// file sounds like starts at MusicStream::decode; one to how it keeps ahead, at MusicStream::push.

#include "platform/audio/music_stream.h"

#include "platform/audio/output_format.h"
#include "platform/audio/real_time_rules.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace audio {

namespace {

constexpr sf_count_t decodeBlockFrames = 1024;

// Damaged files can decode to anything; keep every sample inside the output's range.
void sanitize(float* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = std::isfinite(samples[i]) ? std::clamp(samples[i], -1.0f, 1.0f) : 0.0f;
    }
}

}  // namespace

MusicStream::MusicStream(const DecodeSource& opened, int outputRate, HSTREAM streamHandle, bool freeAtEnd,
                         std::string name)
    : handle(streamHandle),
      autoFree(freeAtEnd),
      fileName(std::move(name)),
      source(opened),
      resampler(opened.rate, outputRate),
      blockFrames(std::clamp<sf_count_t>(decodeBlockFrames * opened.rate / outputRate, 1, decodeBlockFrames)),
      ring(aheadFrames) {
    decoder = std::thread(&MusicStream::decode, this);
}

MusicStream::~MusicStream() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        stopRequested = true;
    }
    spaceFreed.notify_all();
    decoder.join();
}

void MusicStream::waitForFrames() {
    std::unique_lock<std::mutex> lock(wakeMutex);
    framesAdded.wait(lock, [this] { return ring.ended() || ring.held() > 0; });
}

void MusicStream::wakeDecoder() {
    { std::lock_guard<std::mutex> lock(wakeMutex); }
    spaceFreed.notify_one();
}

void MusicStream::waitForLead(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(wakeMutex);
    framesAdded.wait_for(lock, limit, [this] { return ring.ended() || ring.held() >= ring.capacity(); });
}

// The decoder thread.
void MusicStream::decode() {
    raiseDecoderPriority();
    std::vector<float> block(static_cast<std::size_t>(blockFrames) * source.channels);
    std::vector<float> stereo;
    std::vector<float> output;
    bool more = !source.atEnd;
    while (more) {
        sf_count_t got = sf_readf_float(source.file, block.data(), blockFrames);
        // A read error ends the music where it happened; what was decoded before it still plays.
        more = got > 0 && sf_error(source.file) == SF_ERR_NO_ERROR;
        std::size_t frames = got > 0 ? static_cast<std::size_t>(got) : 0;
        stereo.resize(frames * outputChannels);
        for (std::size_t i = 0; i < frames; ++i) {
            stereo[2 * i] = block[i * source.channels];
            stereo[2 * i + 1] = block[i * source.channels + source.channels - 1];  // mono on both
        }
        sanitize(stereo.data(), stereo.size());
        resampler.put(stereo.data(), frames);
        output.clear();
        resampler.take(output, !more);
        if (!push(output.data(), output.size() / outputChannels)) break;
    }
    source.close();
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        ring.markEnded();
    }
    framesAdded.notify_all();
}

// Decoder thread: copies frames into the ring as space frees up; false when the stream is being
// destroyed.
bool MusicStream::push(const float* frames, std::size_t count) {
    while (count > 0) {
        const std::size_t room = ring.room();
        if (room == 0) {
            std::unique_lock<std::mutex> lock(wakeMutex);
            spaceFreed.wait_for(lock, topUpInterval, [this] { return stopRequested || ring.held() < ring.capacity(); });
            if (stopRequested) return false;
            continue;
        }
        const std::size_t taken = std::min(count, room);
        ring.write(frames, taken);
        frames += taken * outputChannels;
        count -= taken;
        { std::lock_guard<std::mutex> lock(wakeMutex); }
        framesAdded.notify_all();
    }
    return true;
}

}  // namespace audio
