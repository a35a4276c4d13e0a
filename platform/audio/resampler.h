// Band-limited rate conversion of stereo frames, used by a stream's decoder thread
// (music_stream.cpp) to bring a file to the output's rate. Start at Resampler::take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace audio {

// Output frame n lies at input position n * inRate / outRate, kept in integers so that the pitch
// never drifts; its value is the input weighted by a Blackman-windowed sinc, tabulated finely and
// read with linear interpolation.
// (SDL's own stream converter drops the last frames of a stream, which cuts the music off with a
// click, and drifts in pitch unless fed in blocks of particular sizes.)
//
// Not shared between threads: each decoder thread has its own.
class Resampler {
public:
    Resampler(int fromRate, int toRate);

    void put(const float* frames, std::size_t count) { input.insert(input.end(), frames, frames + count * 2); }

    // Appends every output frame that the input so far determines. With `ended` the input is
    // complete: the frames after it count as silence and the output is brought to its full length.
    void take(std::vector<float>& out, bool ended);

private:
    static constexpr double zeroCrossings = 16.0;  // of the sinc, on each side
    static constexpr int tableSteps = 512;          // kernel values per input frame

    float kernel(double x) const;

    std::uint64_t inRate = 1;
    std::uint64_t outRate = 1;
    std::int64_t halfWidth = 0;
    std::vector<float> table;    // the kernel from 0 to halfWidth input frames
    std::vector<float> input;    // stereo frames from inputStart on
    std::uint64_t inputStart = 0;
    std::uint64_t nextOutput = 0;
};

}  // namespace audio
