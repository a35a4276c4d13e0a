// The music's loudness over the show, for the timeline: measured from the decoded file on a thread
// of its own, so that a reload of the music never holds up the picture.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

constexpr int loudnessStepsPerSecond = 20;

class MusicLoudness {
public:
    MusicLoudness() = default;
    ~MusicLoudness();
    MusicLoudness(const MusicLoudness&) = delete;
    MusicLoudness& operator=(const MusicLoudness&) = delete;

    // Measures the file anew; the last measure stays in use until this one is done. A measure still
    // under way is given up.
    void measure(const std::string& file);
    // The loudness of each 1/loudnessStepsPerSecond of the music from its start, 0 (silence, or
    // 40 dB below full scale) to 1 (full scale); empty until a measure is done or when the file
    // could not be read. True when it changed since the last call.
    bool take(std::vector<float>& levels);

private:
    void stop();

    std::thread worker;
    std::atomic<bool> givenUp{false};
    std::mutex finishedLock;
    bool finished = false;
    std::vector<float> measured;  // guarded by finishedLock until taken
};
