// The music calls the show and the preview make (declared in platform/bass.h). Each takes the
// output's lock (OutputCall) and may be made from any thread but the device's and the decoders'.
// A stream is made in music_stream.cpp and mixed in device.cpp or audio_control.cpp.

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
