// The sound track: the music as the program lets it be heard, one chunk per frame, to a WAV file.
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <string>

constexpr int soundRate = 44100;
constexpr int soundChannels = 2;

// Sample frames that belong to video frame n at the given rate: those from n/fps up to (n+1)/fps,
// counted so that the running total stays exact, floor((n+1) * 44100 / fps) - floor(n * 44100 / fps).
std::size_t soundFramesOf(long long frame, int fps);

class AudioTrack {
public:
    AudioTrack() = default;
    ~AudioTrack();
    AudioTrack(const AudioTrack&) = delete;
    AudioTrack& operator=(const AudioTrack&) = delete;

    // A 32-bit float WAV at 44100 Hz, stereo: the mixer's samples are kept exactly. On failure
    // `error` is the system's reason.
    bool open(const std::string& path, std::string* error);
    bool append(const float* interleavedStereo, std::size_t frames);
    // Writes the header's final sizes; the file is complete after this.
    bool close();
    // Why a write failed, in the system's words.
    std::string failure() const;

private:
    sf_count_t writeAll(const void* data, sf_count_t size);

    SNDFILE* file = nullptr;
    int descriptor = -1;
    int writeError = 0;  // the first failed write's errno
};
