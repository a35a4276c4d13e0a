/*
 * Turns raw timings into milliseconds and nearest-rank p10, median and p90; spreadOf sorts its own
 * copy so that percentile can index it by rank.
 */
#include "bench/figures.h"

#include <algorithm>
#include <cmath>

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

namespace {

double percentile(const std::vector<double>& sorted, double fraction) {
    // Nearest rank: with 5 samples, fraction 0.5 gives ceil(2.5) = 3, the third smallest; the
    // clamp maps fraction 0 to the first sample.
    const size_t rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

}  // namespace

Spread spreadOf(std::vector<double> samples) {
    if (samples.empty()) {
        return {0.0, 0.0, 0.0};
    }
    std::sort(samples.begin(), samples.end());
    return {percentile(samples, 0.1), percentile(samples, 0.5), percentile(samples, 0.9)};
}
