// The audio output's state, one for the process: the device or the offline mode, the rate, the
// master level, the streams and which of them are being mixed; and the locks every call into the
// layer goes through. Start at OutputCall.
#pragma once

#include "platform/audio/music_stream.h"
#include "platform/bass.h"

#include <SDL.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace audio {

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

// Any thread. Never destroyed: the device thread and the decoders may still run while the process
// exits.
AudioOutput& audioOutput();

// Any thread but the device's: keeps the device callback from running while it is held (no
// device, as offline: nothing to hold).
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

// One call into the layer, from any thread but the device's and the decoders': holds the output's
// lock, and first takes out the streams that have played to their end with AUTOFREE. They are
// destroyed after the lock is released, so that joining their decoders never holds up a caller.
class OutputCall {
public:
    OutputCall();

    void stopMixing(MusicStream* stream);

    AudioOutput& output = audioOutput();

private:
    Streams freed;  // declared before the lock, so destroyed after it is released
    std::unique_lock<std::mutex> lock;
};

// Under the output's lock: the stream of `handle`, or null.
std::unique_ptr<MusicStream>* findSlot(AudioOutput& output, DWORD handle);
MusicStream* findStream(AudioOutput& output, DWORD handle);

}  // namespace audio
