// The resampler's kernel table and its conversion loop (declared in resampler.h): a fix to the
// converted sound starts at Resampler::take.

#include "platform/audio/resampler.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace audio {

Resampler::Resampler(int fromRate, int toRate) {
    // The rates are reduced by their gcd: 48000 to 44100 gives gcd 300, inRate 160 and outRate
    // 147.
    std::uint64_t common = static_cast<std::uint64_t>(std::gcd(fromRate, toRate));
    inRate = static_cast<std::uint64_t>(fromRate) / common;
    outRate = static_cast<std::uint64_t>(toRate) / common;
    // With equal rates there is no table, and take passes the input straight through.
    if (inRate == outRate) return;
    // A little below the lower of the two Nyquist frequencies, so that nothing folds back.
    double cutoff = 0.95 * std::min(1.0, double(outRate) / double(inRate));
    // A lower cutoff widens the sinc, so its 16 zero crossings need more frames. For 160 to 147,
    // cutoff is 0.95 × 147/160 ≈ 0.873, and ceil(16 / 0.873) gives 19 frames per side.
    halfWidth = static_cast<std::int64_t>(std::ceil(zeroCrossings / cutoff));
    // The extra entry is the value at exactly halfWidth, so kernel can interpolate up to the
    // table's end.
    table.resize(static_cast<std::size_t>(halfWidth * tableSteps + 1));
    for (std::size_t j = 0; j < table.size(); ++j) {
        double x = double(j) / tableSteps;
        double sinc = j == 0 ? 1.0 : std::sin(M_PI * cutoff * x) / (M_PI * cutoff * x);
        double u = x / double(halfWidth);
        // u runs from 0 to 1 across the half width, where the window reaches 0.42 − 0.5 + 0.08 =
        // 0.
        double window = 0.42 + 0.5 * std::cos(M_PI * u) + 0.08 * std::cos(2.0 * M_PI * u);
        // Scaling by the cutoff keeps the gain at 1 for steady input when the rate goes down.
        table[j] = static_cast<float>(cutoff * sinc * window);
    }
}

void Resampler::take(std::vector<float>& out, bool ended) {
    if (inRate == outRate) {
        out.insert(out.end(), input.begin(), input.end());
        input.clear();
        return;
    }
    // inputEnd is the absolute index one past the last frame held.
    const std::uint64_t inputEnd = inputStart + input.size() / 2;
    for (;; ++nextOutput) {
        std::uint64_t position = nextOutput * inRate;
        std::int64_t center = static_cast<std::int64_t>(position / outRate);
        // Until the input has ended, a frame waits for every input frame its kernel reaches. Once
        // it has ended, output runs to N × outRate / inRate frames, rounded up, and frames past
        // the end count as silence.
        if (ended ? position >= inputEnd * outRate : center + halfWidth >= static_cast<std::int64_t>(inputEnd)) break;
        double fraction = double(position % outRate) / double(outRate);
        float left = 0.0f, right = 0.0f;
        // Frames before 0 or after the input's end are left out, which treats them as silence.
        std::int64_t first = std::max<std::int64_t>(center - halfWidth + 1, 0);
        std::int64_t last = std::min<std::int64_t>(center + halfWidth, static_cast<std::int64_t>(inputEnd) - 1);
        for (std::int64_t index = first; index <= last; ++index) {
            float weight = kernel(double(index - center) - fraction);
            const float* frame = &input[2 * static_cast<std::size_t>(index - static_cast<std::int64_t>(inputStart))];
            left += weight * frame[0];
            right += weight * frame[1];
        }
        out.push_back(left);
        out.push_back(right);
    }
    // Keep only the history that the next output frame reaches back to.
    std::int64_t needed = static_cast<std::int64_t>(nextOutput * inRate / outRate) - halfWidth + 1;
    // Nothing before inputStart can be dropped, and no more than is held.
    std::size_t drop = static_cast<std::size_t>(std::clamp<std::int64_t>(needed - static_cast<std::int64_t>(inputStart), 0,
                                                                        static_cast<std::int64_t>(input.size() / 2)));
    input.erase(input.begin(), input.begin() + 2 * drop);
    inputStart += drop;
}

float Resampler::kernel(double x) const {
    double at = std::fabs(x) * tableSteps;
    std::size_t j = static_cast<std::size_t>(at);
    // Beyond the table, and at its last entry, the kernel is 0.
    if (j + 1 >= table.size()) return 0.0f;
    float t = static_cast<float>(at - double(j));
    return table[j] + (table[j + 1] - table[j]) * t;
}

}  // namespace audio
