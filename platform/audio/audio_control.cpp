// The layer's control surface for tests and the capture tool (declared in platform/audio_control.h):
// the offline output, whose mixer is audioRenderOffline, and read-backs of the layer's state. Each
// call takes the output's lock and may be made from any thread but the device's and the decoders'.

#include "platform/audio_control.h"

#include "platform/audio/output.h"
#include "platform/audio/output_format.h"

#include <algorithm>

using namespace audio;

void audioUseOfflineOutput() {
    OutputCall call;
    call.output.offlineChosen = true;
}

void audioFailNextInit() {
    OutputCall call;
    call.output.failNextInit = true;
}

std::size_t audioRenderOffline(float* interleavedStereo, std::size_t frames) {
    OutputCall call;
    AudioOutput& output = call.output;
    if (!output.initialized || !output.offline) return 0;
    std::fill(interleavedStereo, interleavedStereo + frames * outputChannels, 0.0f);
    for (MusicStream* stream : output.mixing) {
        // Offline, the mix waits for the decoder: every frame of the music is rendered.
        for (std::size_t done = 0; done < frames;) {
            stream->waitForFrames();
            const std::size_t got = stream->mixInto(interleavedStereo + done * outputChannels, frames - done);
            stream->wakeDecoder();
            if (got == 0) break;  // the music has ended
            done += got;
        }
    }
    const float level = output.level;
    for (std::size_t i = 0; i < frames * outputChannels; ++i) interleavedStereo[i] *= level;
    return frames;
}

float audioLevel() {
    OutputCall call;
    return call.output.level;
}

std::size_t audioStreamCount() {
    OutputCall call;
    return call.output.streams.size();
}

SDL_AudioSpec audioDeviceFormat() {
    OutputCall call;
    return call.output.obtainedFormat;
}

void audioReset() {
    AudioOutput& output = audioOutput();
    Streams streams;  // destroyed after the lock is released, as in OutputCall
    std::lock_guard<std::mutex> lock(output.mutex);
    // The device goes first, so that nothing mixes what is taken down after it.
    if (output.device != 0) {
        SDL_CloseAudioDevice(output.device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    output.mixing.clear();
    streams = std::move(output.streams);
    output.streams.clear();
    output.offlineChosen = false;
    output.failNextInit = false;
    output.initialized = false;
    output.offline = false;
    output.device = 0;
    output.obtainedFormat = SDL_AudioSpec{};
    output.rate = 0;
    output.level = 1.0f;
    output.deviceLevel = 1.0f;
}
