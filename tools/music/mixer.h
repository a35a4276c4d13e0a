// The mix: the score plays each group of instruments into a bus of its own; the mixer ducks them
// under the kick, sends them to the delay and the reverb, and limits the sum.
#pragma once

#include <cstddef>
#include <vector>

#include "tools/music/instruments.h"

namespace music {

struct Buses {
    explicit Buses(std::size_t frames)
        : drums(frames), bass(frames), pads(frames), arp(frames), lead(frames), effects(frames) {}
    Track drums, bass, pads, arp, lead, effects;
    std::vector<double> kicks;  // start times, for the ducking
};

// Interleaved stereo, DC-free and below full scale.
std::vector<float> mixDown(const Buses& buses);

}  // namespace music
