// The output device: SDL's audio device and the mixer its thread runs. Start at fillDeviceBuffer
// in device.cpp.
#pragma once

#include "platform/audio/output.h"

namespace audio {

// Under the output's lock: opens the default device at `rate`, paused, mixing `output`'s streams;
// false when there is none. BASS_Start lets it run.
bool openDevice(AudioOutput& output, int rate);

}  // namespace audio
