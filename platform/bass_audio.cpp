// The music calls over SDL2 audio output (platform/audio/output.h, device.h), and the control
// surface of platform/audio_control.h. Each stream (platform/audio/music_stream.h) keeps a ring
// ahead of the mixer. The mixer (the device callback, or audioRenderOffline in offline mode)
// drains the rings and applies the master level. How the music keeps real time is in
// platform/audio/real_time_rules.h.

#include "platform/audio_control.h"
#include "platform/bass.h"

#include "platform/audio/device.h"
#include "platform/audio/music_file.h"
#include "platform/audio/output.h"
#include "platform/audio/output_format.h"
#include "platform/audio/real_time_rules.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <system_error>

using namespace audio;

namespace {

constexpr QWORD bytesPerOutputFrame = sizeof(float) * outputChannels;

}  // namespace

BOOL BASS_Init(int device, DWORD frequency, DWORD flags, HWND window, const void* deviceId) {
    OutputCall call;
    AudioOutput& output = call.output;
    if (output.failNextInit) {
        output.failNextInit = false;
        return FALSE;
    }
    if (output.initialized || device != -1 || frequency == 0 || frequency > INT_MAX) return FALSE;
    int rate = static_cast<int>(frequency);
    // The device starts paused: its callback first runs once BASS_Start lets it, after all this is set.
    if (!output.offlineChosen && !openDevice(output, rate)) return FALSE;
    output.initialized = true;
    output.offline = output.offlineChosen;
    output.rate = rate;
    output.deviceLevel = output.level;
    return TRUE;
}

HSTREAM BASS_StreamCreateFile(BOOL fromMemory, const void* file, QWORD offset, QWORD length, DWORD flags) {
    int rate = 0;
    {
        OutputCall call;
        if (!call.output.initialized || fromMemory || !file || offset != 0 || length != 0) return 0;
        rate = call.output.rate;
    }
    // Opened without the lock: reading headers must not hold up the mixer.
    DecodeSource source{};
    if (!openSource(static_cast<const char*>(file), &source)) return 0;
    OutputCall call;
    AudioOutput& output = call.output;
    if (!output.initialized || output.rate != rate) {
        source.close();
        return 0;
    }
    HSTREAM handle = ++output.lastHandle;
    try {
        output.streams.push_back(std::make_unique<MusicStream>(source, rate, handle, (flags & BASS_STREAM_AUTOFREE) != 0,
                                                               static_cast<const char*>(file)));
    } catch (const std::system_error&) {  // no thread could be started for the decoder
        source.close();
        return 0;
    }
    return handle;
}

BOOL BASS_SetVolume(float volume) {
    OutputCall call;
    if (!call.output.initialized) return FALSE;
    call.output.level = volume > 0.0f ? std::min(volume, 1.0f) : 0.0f;
    return TRUE;
}

BOOL BASS_Start() {
    SDL_AudioDeviceID device = 0;
    {
        OutputCall call;
        if (!call.output.initialized) return FALSE;
        device = call.output.device;
    }
    if (device != 0) SDL_PauseAudioDevice(device, 0);
    return TRUE;
}

// The program plays its one stream once, so there is never a position to restart from.
BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) {
    OutputCall call;
    MusicStream* stream = findStream(call.output, handle);
    if (!stream) return FALSE;
    if (stream->playing) return TRUE;
    stream->waitForLead(leadWaitLimit);
    DeviceLock device(call.output.device);
    // Music that starts from silence starts at the level set: there is no heard level to ramp from.
    if (call.output.mixing.empty()) call.output.deviceLevel = call.output.level;
    restartClock(*stream);
    call.output.mixing.push_back(stream);
    stream->playing = true;
    return TRUE;
}

BOOL BASS_ChannelPause(DWORD handle) {
    OutputCall call;
    MusicStream* stream = findStream(call.output, handle);
    if (!stream) return FALSE;
    call.stopMixing(stream);
    stream->playing = false;
    return TRUE;
}

QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double seconds) {
    OutputCall call;
    if (!findStream(call.output, handle) || !std::isfinite(seconds) || seconds < 0.0) return static_cast<QWORD>(-1);
    return static_cast<QWORD>(std::llround(seconds * call.output.rate)) * bytesPerOutputFrame;
}

// The stream is opened afresh at the position and decoded a lead ahead before it takes the old
// one's place, playing or paused as that was: the mixer never waits for the seek.
BOOL BASS_ChannelSetPosition(DWORD handle, QWORD position, DWORD mode) {
    if (mode != BASS_POS_BYTE) return FALSE;
    std::string name;
    bool autoFree = false;
    int rate = 0;
    {
        OutputCall call;
        MusicStream* stream = findStream(call.output, handle);
        if (!stream) return FALSE;
        name = stream->fileName;
        autoFree = stream->autoFree;
        rate = call.output.rate;
    }
    DecodeSource probe{};
    if (!openSource(name.c_str(), &probe)) return FALSE;
    const int fileRate = probe.rate;
    probe.close();
    const auto fileFrame = static_cast<sf_count_t>(position / bytesPerOutputFrame * static_cast<QWORD>(fileRate) /
                                                   static_cast<QWORD>(rate));
    DecodeSource source{};
    if (!openSource(name.c_str(), &source, fileFrame)) return FALSE;
    std::unique_ptr<MusicStream> fresh;
    try {
        fresh = std::make_unique<MusicStream>(source, rate, handle, autoFree, name);
    } catch (const std::system_error&) {
        source.close();
        return FALSE;
    }
    fresh->waitForLead(leadWaitLimit);
    std::unique_ptr<MusicStream> replaced;  // destroyed after the output's lock is released
    OutputCall call;
    std::unique_ptr<MusicStream>* slot = findSlot(call.output, handle);
    if (!slot) return FALSE;
    fresh->playing = (*slot)->playing;
    {
        DeviceLock device(call.output.device);
        std::replace(call.output.mixing.begin(), call.output.mixing.end(), slot->get(), fresh.get());
    }
    replaced = std::move(*slot);
    *slot = std::move(fresh);
    return TRUE;
}

BOOL BASS_StreamFree(HSTREAM handle) {
    std::unique_ptr<MusicStream> freed;  // destroyed after the output's lock is released
    OutputCall call;
    std::unique_ptr<MusicStream>* slot = findSlot(call.output, handle);
    if (!slot) return FALSE;
    call.stopMixing(slot->get());
    freed = std::move(*slot);
    call.output.streams.erase(call.output.streams.begin() + (slot - call.output.streams.data()));
    return TRUE;
}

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
