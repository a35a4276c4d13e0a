// The music calls over SDL2 audio output. Each stream has a decoder thread of its own that reads
// the file with libsndfile in small blocks, converts them to stereo at the output's rate, and
// keeps a ring a second and a half ahead of the mixer. The mixer (the device callback, or
// audioRenderOffline in offline mode) drains the rings and applies the master level.
//
// The music must keep real time on a busy machine, where the show's own drawing and every other
// program compete for the cores. So the device callback never waits: it takes no lock of ours,
// allocates nothing and reads the rings without locking; the decoder runs at raised priority and
// the device is asked for a buffer long enough to ride out a busy moment. If the device still
// falls behind (the whole machine stalled), the music takes up again where the show's clock is
// rather than staying late for the rest of the show.

#include "platform/audio_control.h"
#include "platform/bass.h"
#include "platform/audio/music_file.h"
#include "platform/audio/resampler.h"

#include <sndfile.h>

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

namespace {

using audio::DecodeSource;
using audio::Resampler;
using audio::openSource;

constexpr int outputChannels = 2;
// About 186 ms: the longest the device's thread may be kept from running without a gap (longer than
// a busy frame of the show drawn in software on a loaded machine), and about how late a volume
// change is heard.
constexpr Uint16 deviceBufferFrames = 8192;
// Music more than a buffer behind the show's clock is skipped. A device thread kept waiting for
// less than that may still have had music queued and played no silence (SDL does not tell how much
// the server holds): skipping then would put the music ahead for the rest of the show, which a busy
// machine did, a hundred milliseconds at a time.
constexpr std::int64_t lateLimitFrames = deviceBufferFrames;
// A skip leaves the music half a buffer behind. Left right at the limit, the device's usual
// unevenness after a stall went past it again and again, a millisecond's skip and a click each time;
// and should the device have held more than ever when it stalled, the music ends up at most half a
// buffer ahead.
constexpr std::int64_t lateAfterSkipFrames = deviceBufferFrames / 2;
constexpr sf_count_t decodeBlockFrames = 1024;
// About 1.5 s decoded ahead of the mixer: enough to ride out a busy machine starving the decoder
// (the show's own rendering keeps every core busy).
constexpr std::size_t aheadFrames = 65536;
// How long starting to play may wait for that lead: decoding it takes milliseconds, but a decoder
// that is stuck must not hold the program.
constexpr std::chrono::milliseconds leadWaitLimit{1000};
// The device callback never wakes the decoder (that would mean taking a lock); a decoder with a
// full ring looks again this often, a small fraction of the ring's length.
constexpr std::chrono::milliseconds topUpInterval{20};

constexpr QWORD bytesPerOutputFrame = sizeof(float) * outputChannels;

// Damaged files can decode to anything; keep every sample inside the output's range.
void sanitize(float* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = std::isfinite(samples[i]) ? std::clamp(samples[i], -1.0f, 1.0f) : 0.0f;
    }
}

using Clock = std::chrono::steady_clock;

// The ring between a decoder and the mixer holds no lock: the decoder alone advances writeFrame
// and the mixer alone readFrame (the device callback, or audioRenderOffline under the output's
// lock, never both at once).
class MusicStream {
public:
    MusicStream(const DecodeSource& opened, int outputRate, HSTREAM streamHandle, bool freeAtEnd, std::string name)
        : handle(streamHandle),
          autoFree(freeAtEnd),
          fileName(std::move(name)),
          source(opened),
          resampler(opened.rate, outputRate),
          blockFrames(std::clamp<sf_count_t>(decodeBlockFrames * opened.rate / outputRate, 1, decodeBlockFrames)),
          ring(aheadFrames * outputChannels) {
        decoder = std::thread(&MusicStream::decode, this);
    }

    ~MusicStream() {
        {
            std::lock_guard<std::mutex> lock(wakeMutex);
            stopRequested = true;
        }
        spaceFreed.notify_all();
        decoder.join();
    }

    MusicStream(const MusicStream&) = delete;
    MusicStream& operator=(const MusicStream&) = delete;

    // Adds what is ready of the next `frames` frames to `out`, without waiting; returns how many.
    std::size_t mixInto(float* out, std::size_t frames) {
        const std::uint64_t read = readFrame.load(std::memory_order_relaxed);
        const bool ended = decodeEnded.load(std::memory_order_acquire);
        const std::uint64_t written = writeFrame.load(std::memory_order_acquire);
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(frames, written - read));
        for (std::size_t i = 0; i < count * outputChannels; ++i) {
            out[i] += ring[(read * outputChannels + i) % ring.size()];
        }
        readFrame.store(read + count, std::memory_order_release);
        if (ended && read + count == written) finishedFlag = true;
        return count;
    }

    // Drops up to `frames` frames unheard, as far as they are decoded.
    void skip(std::uint64_t frames) {
        const std::uint64_t read = readFrame.load(std::memory_order_relaxed);
        const std::uint64_t written = writeFrame.load(std::memory_order_acquire);
        readFrame.store(read + std::min(frames, written - read), std::memory_order_release);
    }

    // Frames mixed or skipped since the start.
    std::uint64_t position() const { return readFrame.load(std::memory_order_relaxed); }

    // For the offline mixer, which may wait: until a frame is ready or the file has ended.
    void waitForFrames() {
        std::unique_lock<std::mutex> lock(wakeMutex);
        framesAdded.wait(lock, [this] { return decodeEnded || writeFrame > readFrame; });
    }

    // For the offline mixer: the decoder need not wait for its next look to fill the space.
    void wakeDecoder() {
        { std::lock_guard<std::mutex> lock(wakeMutex); }
        spaceFreed.notify_one();
    }

    // Every decoded frame has been mixed.
    bool finished() const { return finishedFlag; }

    // Waits until the decoder is a full ring ahead or has reached the end, for at most `limit`, so
    // that the mixer's first buffers never find a decoder that has only just started.
    void waitForLead(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(wakeMutex);
        framesAdded.wait_for(lock, limit, [this] { return decodeEnded || writeFrame - readFrame >= aheadFrames; });
    }

    const HSTREAM handle;
    const bool autoFree;
    const std::string fileName;  // as the caller named it, to open it again at another position
    bool playing = false;  // guarded by the output's mutex
    // The mixer's own: when the device was first given this stream, the zero of its clock, and
    // how far ahead of that clock the device has taken it at most since (see keepToClock).
    bool clockStarted = false;
    Clock::time_point clockStart;
    std::int64_t leastLag = std::numeric_limits<std::int64_t>::max();

private:
    void decode() {
        // A late decoder would starve the device: as high as SDL lets a thread go short of the
        // device's own.
        SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
        std::vector<float> block(static_cast<std::size_t>(blockFrames) * source.channels);
        std::vector<float> stereo;
        std::vector<float> output;
        bool more = !source.atEnd;
        while (more) {
            sf_count_t got = sf_readf_float(source.file, block.data(), blockFrames);
            // A read error ends the music where it happened; what was decoded before it still plays.
            more = got > 0 && sf_error(source.file) == SF_ERR_NO_ERROR;
            std::size_t frames = got > 0 ? static_cast<std::size_t>(got) : 0;
            stereo.resize(frames * outputChannels);
            for (std::size_t i = 0; i < frames; ++i) {
                stereo[2 * i] = block[i * source.channels];
                stereo[2 * i + 1] = block[i * source.channels + source.channels - 1];  // mono on both
            }
            sanitize(stereo.data(), stereo.size());
            resampler.put(stereo.data(), frames);
            output.clear();
            resampler.take(output, !more);
            if (!push(output.data(), output.size() / outputChannels)) break;
        }
        source.close();
        {
            std::lock_guard<std::mutex> lock(wakeMutex);
            decodeEnded = true;
        }
        framesAdded.notify_all();
    }

    // Copies frames into the ring as space frees up; false when the stream is being destroyed.
    bool push(const float* frames, std::size_t count) {
        while (count > 0) {
            const std::uint64_t written = writeFrame.load(std::memory_order_relaxed);
            const std::size_t room = aheadFrames - static_cast<std::size_t>(written - readFrame.load(std::memory_order_acquire));
            if (room == 0) {
                std::unique_lock<std::mutex> lock(wakeMutex);
                spaceFreed.wait_for(lock, topUpInterval, [this] { return stopRequested || writeFrame - readFrame < aheadFrames; });
                if (stopRequested) return false;
                continue;
            }
            const std::size_t taken = std::min(count, room);
            for (std::size_t i = 0; i < taken * outputChannels; ++i) {
                ring[(written * outputChannels + i) % ring.size()] = frames[i];
            }
            writeFrame.store(written + taken, std::memory_order_release);
            frames += taken * outputChannels;
            count -= taken;
            { std::lock_guard<std::mutex> lock(wakeMutex); }
            framesAdded.notify_all();
        }
        return true;
    }

    const DecodeSource source;
    Resampler resampler;  // used by the decoder thread only
    // A file slower than the output is read fewer frames at a time (at least one), so that a
    // block's output stays about a block long: a file of a few frames per second would otherwise
    // come out as millions of frames at once.
    const sf_count_t blockFrames;
    std::vector<float> ring;
    std::atomic<std::uint64_t> readFrame{0};   // frames mixed or skipped since the start
    std::atomic<std::uint64_t> writeFrame{0};  // frames decoded since the start
    std::atomic<bool> decodeEnded{false};
    std::atomic<bool> finishedFlag{false};
    // Only for sleeping: the decoder on a full ring, the offline mixer and the start on an empty one.
    std::mutex wakeMutex;
    std::condition_variable spaceFreed;
    std::condition_variable framesAdded;
    bool stopRequested = false;  // guarded by wakeMutex
    std::thread decoder;
};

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
    // Whether the device plays in real time: SDL's disk and dummy outputs hand each buffer on and
    // then sleep, running only as fast as the machine lets them, and what they record must be the
    // whole music; a real output's listener must hear it at the show's time.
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

// The device fell behind the show: it played nothing for a while (the whole machine stalled) and
// would now go on where it stopped, late for the rest of the show. The music takes up where the
// clock is instead, so that picture and sound stay together.
//
// The lag, how far the clock is past what the device has taken, includes what the device holds
// queued and how soon it began to play, neither of which SDL tells. Its least value over the show
// is the device keeping time with the most queued; the device asks for buffers as its queue runs
// down, so a lag far above that least value is time it played silence.
void keepToClock(MusicStream& stream, int rate, Clock::time_point now) {
    if (!stream.clockStarted) {  // the first buffer: nothing queued or heard yet
        stream.clockStarted = true;
        stream.clockStart = now;
        return;
    }
    const double elapsed = std::chrono::duration<double>(now - stream.clockStart).count();
    const std::int64_t lag = static_cast<std::int64_t>(elapsed * rate) - static_cast<std::int64_t>(stream.position());
    stream.leastLag = std::min(stream.leastLag, lag);
    const std::int64_t late = lag - stream.leastLag;
    if (late > lateLimitFrames) stream.skip(static_cast<std::uint64_t>(late - lateAfterSkipFrames));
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
    const std::string driver = SDL_GetCurrentAudioDriver();
    output.keepsTime = driver != "disk" && driver != "dummy";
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
    // Its clock starts again with the device's next buffer: a pause is not time the device fell behind.
    stream->clockStarted = false;
    stream->leastLag = std::numeric_limits<std::int64_t>::max();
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
