// The format the audio layer mixes in: interleaved stereo frames of 32-bit floats at the output's
// rate. Every stream is converted to it by its decoder (music_stream.cpp) before the mixer sees it.
#pragma once

namespace audio {

constexpr int outputChannels = 2;

}  // namespace audio
