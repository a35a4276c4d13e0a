// The show's soundtrack: rendered from code and written as Ogg Vorbis, identical on every run.
#pragma once

#include <string>
#include <vector>

namespace music {

constexpr int sampleRate = 44100;
constexpr int channelCount = 2;
constexpr double showSeconds = 95.0;  // the picture ends at 94 s; the last second is tail

// The whole track as interleaved stereo, kept below full scale.
std::vector<float> renderShow();

// Encodes interleaved stereo at sampleRate; the same samples always give the same bytes.
bool writeOggVorbis(const std::string& path, const std::vector<float>& interleaved);

}  // namespace music
