// The output device and its mixer (declared in device.h): a click or a gap heard from the device
// starts at fillDeviceBuffer, the only code the device's thread runs.

#include "platform/audio/device.h"

#include "platform/audio/output_format.h"
#include "platform/audio/real_time_rules.h"

#include <algorithm>
#include <string>

namespace audio {

namespace {

// Device thread only. Takes no lock of ours and allocates nothing (see real_time_rules.h).
void SDLCALL fillDeviceBuffer(void* userdata, Uint8* bytes, int length) {
    AudioOutput& output = *static_cast<AudioOutput*>(userdata);
    const Clock::time_point now = Clock::now();
    float* samples = reinterpret_cast<float*>(bytes);
    std::size_t frames = static_cast<std::size_t>(length) / (sizeof(float) * outputChannels);
    std::fill(samples, samples + frames * outputChannels, 0.0f);
    for (MusicStream* stream : output.mixing) {
        if (output.keepsTime) keepToClock(*stream, output.rate, now);
        stream->mixInto(samples, frames);
    }
    // A level change ramps linearly across the buffer, so it is heard at once and never clicks.
    float from = output.deviceLevel;
    float to = output.level.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < frames; ++i) {
        float gain = from + (to - from) * static_cast<float>(i + 1) / static_cast<float>(frames);
        samples[i * outputChannels] *= gain;
        samples[i * outputChannels + 1] *= gain;
    }
    output.deviceLevel = to;
}

}  // namespace

bool openDevice(AudioOutput& output, int rate) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = outputChannels;
    wanted.samples = deviceBufferFrames;
    wanted.callback = fillDeviceBuffer;
    wanted.userdata = &output;
    // Starts paused: BASS_Start lets it run.
    output.device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &output.obtainedFormat, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (output.device == 0) {
        output.obtainedFormat = SDL_AudioSpec{};
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    output.keepsTime = playsInRealTime(SDL_GetCurrentAudioDriver());
    return true;
}

}  // namespace audio
