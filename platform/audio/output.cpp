// The one audio output and the lock around each call into the layer (declared in output.h).

#include "platform/audio/output.h"

#include <algorithm>

namespace audio {

AudioOutput& audioOutput() {
    // A function-local static is initialized once, even with threads racing.
    static AudioOutput& output = *new AudioOutput;
    return output;
}

// Moving a stream out leaves a null slot, which the erase below removes. Every stream taken out is
// first removed from mixing, so the device callback never holds a pointer to one about to be
// destroyed.
OutputCall::OutputCall() : lock(output.mutex) {
    for (auto& stream : output.streams) {
        if (stream->autoFree && stream->finished()) {
            stopMixing(stream.get());
            freed.push_back(std::move(stream));
        }
    }
    output.streams.erase(std::remove(output.streams.begin(), output.streams.end(), nullptr), output.streams.end());
}

void OutputCall::stopMixing(MusicStream* stream) {
    DeviceLock device(output.device);
    // mixing is changed only while the callback is kept out.
    output.mixing.erase(std::remove(output.mixing.begin(), output.mixing.end(), stream), output.mixing.end());
}

// Returns the first stream with a matching handle.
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

}  // namespace audio
