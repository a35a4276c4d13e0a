// The music calls over SDL2 audio output. Each stream (platform/audio/music_stream.h) keeps a ring
// ahead of the mixer. The mixer (the device callback, or audioRenderOffline in offline mode)
// drains the rings and applies the master level. How the music keeps real time is in
// platform/audio/real_time_rules.h.

#include "platform/audio_control.h"
#include "platform/bass.h"
#include "platform/audio/music_file.h"
#include "platform/audio/music_stream.h"
#include "platform/audio/output_format.h"
#include "platform/audio/real_time_rules.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <limits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using namespace audio;

namespace {

constexpr QWORD bytesPerOutputFrame = sizeof(float) * outputChannels;

using Streams = std::vector<std::unique_ptr<MusicStream>>;

struct AudioOutput {
    std::mutex mutex;  // guards everything here but what only the mixer touches
    bool offlineChosen = false;
    bool failNextInit = false;
    bool initialized = false;
    bool offline = false;
    SDL_AudioDeviceID device = 0;
    SDL_AudioSpec obtainedFormat{};
    int rate = 0;
    std::atomic<float> level{1.0f};
    HSTREAM lastHandle = 0;
    Streams streams;
    // The streams being played, as the mixer sees them. The device callback reads this without
    // our lock, so it is changed only while SDL keeps the callback out (DeviceLock).
    std::vector<MusicStream*> mixing;
    // Whether the device plays in real time (see playsInRealTime).
    bool keepsTime = false;
    float deviceLevel = 1.0f;  // the mixer's own: the level the last device buffer ended on
};

// Never destroyed: the device thread and the decoders may still run while the process exits.
AudioOutput& audioOutput() {
    static AudioOutput& output = *new AudioOutput;
    return output;
}

// Keeps the device callback from running while it is held (no device, as offline: nothing to hold).
class DeviceLock {
public:
    explicit DeviceLock(SDL_AudioDeviceID id) : device(id) {
        if (device != 0) SDL_LockAudioDevice(device);
    }
    ~DeviceLock() {
        if (device != 0) SDL_UnlockAudioDevice(device);
    }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

private:
    SDL_AudioDeviceID device;
};

// One call into the layer: holds the output's lock, and first takes out the streams that have
// played to their end with AUTOFREE. They are destroyed after the lock is released, so that
// joining their decoders never holds up a caller.
class OutputCall {
public:
    OutputCall() : lock(output.mutex) {
        for (auto& stream : output.streams) {
            if (stream->autoFree && stream->finished()) {
                stopMixing(stream.get());
                freed.push_back(std::move(stream));
            }
        }
        output.streams.erase(std::remove(output.streams.begin(), output.streams.end(), nullptr), output.streams.end());
    }

    void stopMixing(MusicStream* stream) {
        DeviceLock device(output.device);
        output.mixing.erase(std::remove(output.mixing.begin(), output.mixing.end(), stream), output.mixing.end());
    }

    AudioOutput& output = audioOutput();

private:
    Streams freed;  // declared before the lock, so destroyed after it is released
    std::unique_lock<std::mutex> lock;
};

std::unique_ptr<MusicStream>* findSlot(AudioOutput& output, DWORD handle) {
    for (auto& stream : output.streams) {
        if (stream->handle == handle) return &stream;
    }
    return nullptr;
}

MusicStream* findStream(AudioOutput& output, DWORD handle) {
    std::unique_ptr<MusicStream>* slot = findSlot(output, handle);
    return slot ? slot->get() : nullptr;
}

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
