// The music calls over SDL2 audio output. Each stream has a decoder thread of its own that reads
// the file with libsndfile in small blocks, converts them to stereo at the output's rate, and
// keeps a ring a second and a half ahead of the mixer. The mixer (the device callback, or
// audioRenderOffline in offline mode) drains the rings and applies the master level.

#include "platform/audio_control.h"
#include "platform/bass.h"
#include "platform/paths.h"
#include "platform/file_system.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr int outputChannels = 2;
constexpr Uint16 deviceBufferFrames = 1024;    // about 23 ms: how late a volume change is heard
constexpr sf_count_t decodeBlockFrames = 1024;
// About 1.5 s decoded ahead of the mixer: enough to ride out a busy machine starving the decoder
// (the show's own rendering keeps every core busy).
constexpr std::size_t aheadFrames = 65536;
// How long starting to play may wait for that lead: decoding it takes milliseconds, but a decoder
// that is stuck must not hold the program.
constexpr std::chrono::milliseconds leadWaitLimit{1000};
constexpr int highestFileRate = 384000;

constexpr QWORD bytesPerOutputFrame = sizeof(float) * outputChannels;

// An opened music file, one or two channels; the decoder closes it.
struct DecodeSource {
    SNDFILE* file;
    int fileDescriptor;
    int channels;
    int rate;
    bool atEnd;  // positioned past its last frame: nothing to decode

    void close() const {
        sf_close(file);
        closeFile(fileDescriptor);
    }
};

// Damaged files can decode to anything; keep every sample inside the output's range.
void sanitize(float* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = std::isfinite(samples[i]) ? std::clamp(samples[i], -1.0f, 1.0f) : 0.0f;
    }
}

// Band-limited rate conversion of stereo frames. Output frame n lies at input position
// n * inRate / outRate, kept in integers so that the pitch never drifts; its value is the input
// weighted by a Blackman-windowed sinc, tabulated finely and read with linear interpolation.
// (SDL's own stream converter drops the last frames of a stream, which cuts the music off with a
// click, and drifts in pitch unless fed in blocks of particular sizes.)
class Resampler {
public:
    Resampler(int fromRate, int toRate) {
        std::uint64_t common = static_cast<std::uint64_t>(std::gcd(fromRate, toRate));
        inRate = static_cast<std::uint64_t>(fromRate) / common;
        outRate = static_cast<std::uint64_t>(toRate) / common;
        if (inRate == outRate) return;
        // A little below the lower of the two Nyquist frequencies, so that nothing folds back.
        double cutoff = 0.95 * std::min(1.0, double(outRate) / double(inRate));
        halfWidth = static_cast<std::int64_t>(std::ceil(zeroCrossings / cutoff));
        table.resize(static_cast<std::size_t>(halfWidth * tableSteps + 1));
        for (std::size_t j = 0; j < table.size(); ++j) {
            double x = double(j) / tableSteps;
            double sinc = j == 0 ? 1.0 : std::sin(M_PI * cutoff * x) / (M_PI * cutoff * x);
            double u = x / double(halfWidth);
            double window = 0.42 + 0.5 * std::cos(M_PI * u) + 0.08 * std::cos(2.0 * M_PI * u);
            table[j] = static_cast<float>(cutoff * sinc * window);
        }
    }

    void put(const float* frames, std::size_t count) { input.insert(input.end(), frames, frames + count * 2); }

    // Appends every output frame that the input so far determines. With `ended` the input is
    // complete: the frames after it count as silence and the output is brought to its full length.
    void take(std::vector<float>& out, bool ended) {
        if (inRate == outRate) {
            out.insert(out.end(), input.begin(), input.end());
            input.clear();
            return;
        }
        const std::uint64_t inputEnd = inputStart + input.size() / 2;
        for (;; ++nextOutput) {
            std::uint64_t position = nextOutput * inRate;
            std::int64_t center = static_cast<std::int64_t>(position / outRate);
            if (ended ? position >= inputEnd * outRate : center + halfWidth >= static_cast<std::int64_t>(inputEnd)) break;
            double fraction = double(position % outRate) / double(outRate);
            float left = 0.0f, right = 0.0f;
            std::int64_t first = std::max<std::int64_t>(center - halfWidth + 1, 0);
            std::int64_t last = std::min<std::int64_t>(center + halfWidth, static_cast<std::int64_t>(inputEnd) - 1);
            for (std::int64_t index = first; index <= last; ++index) {
                float weight = kernel(double(index - center) - fraction);
                const float* frame = &input[2 * static_cast<std::size_t>(index - static_cast<std::int64_t>(inputStart))];
                left += weight * frame[0];
                right += weight * frame[1];
            }
            out.push_back(left);
            out.push_back(right);
        }
        // Keep only the history that the next output frame reaches back to.
        std::int64_t needed = static_cast<std::int64_t>(nextOutput * inRate / outRate) - halfWidth + 1;
        std::size_t drop = static_cast<std::size_t>(std::clamp<std::int64_t>(needed - static_cast<std::int64_t>(inputStart), 0,
                                                                            static_cast<std::int64_t>(input.size() / 2)));
        input.erase(input.begin(), input.begin() + 2 * drop);
        inputStart += drop;
    }

private:
    static constexpr double zeroCrossings = 16.0;  // of the sinc, on each side
    static constexpr int tableSteps = 512;          // kernel values per input frame

    float kernel(double x) const {
        double at = std::fabs(x) * tableSteps;
        std::size_t j = static_cast<std::size_t>(at);
        if (j + 1 >= table.size()) return 0.0f;
        float t = static_cast<float>(at - double(j));
        return table[j] + (table[j + 1] - table[j]) * t;
    }

    std::uint64_t inRate = 1;
    std::uint64_t outRate = 1;
    std::int64_t halfWidth = 0;
    std::vector<float> table;    // the kernel from 0 to halfWidth input frames
    std::vector<float> input;    // stereo frames from inputStart on
    std::uint64_t inputStart = 0;
    std::uint64_t nextOutput = 0;
};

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
            std::lock_guard<std::mutex> lock(mutex);
            stopRequested = true;
        }
        spaceFreed.notify_all();
        decoder.join();
    }

    MusicStream(const MusicStream&) = delete;
    MusicStream& operator=(const MusicStream&) = delete;

    // Adds up to `frames` frames to `out`. With `wait` it waits for the decoder until it has them
    // all or the file has ended; without, it takes what is ready (the device must never wait).
    void mixInto(float* out, std::size_t frames, bool wait) {
        std::unique_lock<std::mutex> lock(mutex);
        while (frames > 0) {
            if (wait) framesAdded.wait(lock, [this] { return decodeEnded || writeFrame > readFrame; });
            std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(frames, writeFrame - readFrame));
            if (count == 0) break;
            for (std::size_t i = 0; i < count * outputChannels; ++i) {
                out[i] += ring[(readFrame * outputChannels + i) % ring.size()];
            }
            readFrame += count;
            out += count * outputChannels;
            frames -= count;
            spaceFreed.notify_one();
        }
        if (decodeEnded && readFrame == writeFrame) finishedFlag = true;
    }

    // Every decoded frame has been mixed.
    bool finished() const { return finishedFlag; }

    // Waits until the decoder is a full ring ahead or has reached the end, for at most `limit`, so
    // that the mixer's first buffers never find a decoder that has only just started.
    void waitForLead(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex);
        framesAdded.wait_for(lock, limit, [this] { return decodeEnded || writeFrame - readFrame >= aheadFrames; });
    }

    const HSTREAM handle;
    const bool autoFree;
    const std::string fileName;  // as the caller named it, to open it again at another position
    bool playing = false;  // guarded by the output's mutex

private:
    void decode() {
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
        std::lock_guard<std::mutex> lock(mutex);
        decodeEnded = true;
        framesAdded.notify_all();
    }

    // Copies frames into the ring as space frees up; false when the stream is being destroyed.
    bool push(const float* frames, std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        while (count > 0) {
            spaceFreed.wait(lock, [this] { return stopRequested || writeFrame - readFrame < aheadFrames; });
            if (stopRequested) return false;
            std::size_t room = aheadFrames - static_cast<std::size_t>(writeFrame - readFrame);
            std::size_t taken = std::min(count, room);
            for (std::size_t i = 0; i < taken * outputChannels; ++i) {
                ring[(writeFrame * outputChannels + i) % ring.size()] = frames[i];
            }
            writeFrame += taken;
            frames += taken * outputChannels;
            count -= taken;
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
    std::mutex mutex;
    std::condition_variable spaceFreed;
    std::condition_variable framesAdded;
    std::vector<float> ring;
    std::uint64_t readFrame = 0;   // frames mixed since the start
    std::uint64_t writeFrame = 0;  // frames decoded since the start
    bool decodeEnded = false;
    bool stopRequested = false;
    std::atomic<bool> finishedFlag{false};
    std::thread decoder;
};

using Streams = std::vector<std::unique_ptr<MusicStream>>;

struct AudioOutput {
    std::mutex mutex;  // guards everything here; the device callback takes it for each buffer
    bool offlineChosen = false;
    bool failNextInit = false;
    bool initialized = false;
    bool offline = false;
    SDL_AudioDeviceID device = 0;
    SDL_AudioSpec obtainedFormat{};
    int rate = 0;
    float level = 1.0f;
    float deviceLevel = 1.0f;  // the level the last device buffer ended on
    HSTREAM lastHandle = 0;
    Streams streams;
};

// Never destroyed: the device thread and the decoders may still run while the process exits.
AudioOutput& audioOutput() {
    static AudioOutput& output = *new AudioOutput;
    return output;
}

// One call into the layer: holds the output's lock, and first takes out the streams that have
// played to their end with AUTOFREE. They are destroyed after the lock is released, so that
// joining their decoders never holds up the mixer.
class OutputCall {
public:
    OutputCall() : lock(output.mutex) {
        for (auto& stream : output.streams) {
            if (stream->autoFree && stream->finished()) freed.push_back(std::move(stream));
        }
        output.streams.erase(std::remove(output.streams.begin(), output.streams.end(), nullptr), output.streams.end());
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

void mixStreams(AudioOutput& output, float* samples, std::size_t frames, bool wait) {
    std::fill(samples, samples + frames * outputChannels, 0.0f);
    for (auto& stream : output.streams) {
        if (stream->playing) stream->mixInto(samples, frames, wait);
    }
}

void SDLCALL fillDeviceBuffer(void* userdata, Uint8* bytes, int length) {
    AudioOutput& output = *static_cast<AudioOutput*>(userdata);
    float* samples = reinterpret_cast<float*>(bytes);
    std::size_t frames = static_cast<std::size_t>(length) / (sizeof(float) * outputChannels);
    std::lock_guard<std::mutex> lock(output.mutex);
    mixStreams(output, samples, frames, false);
    // A level change ramps linearly across the buffer, so it is heard at once and never clicks.
    float from = output.deviceLevel;
    float to = output.level;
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
    return true;
}

// The file must be a non-empty regular file that libsndfile can decode, of one or two channels,
// of a known length (a cut-off Ogg file has none) and of a sample rate real audio uses (a forged
// rate of billions would cost the resampler gigabytes): anything else is refused before a byte of
// music is read, so that a FIFO or a device can never block the caller.
bool openSource(const char* name, DecodeSource* source, sf_count_t startFrame = 0) {
    std::string path = findPlatformFile(name);
    if (path.empty()) return false;
    int descriptor = openRegularFile(path);
    if (descriptor < 0) return false;
    struct stat status;
    SF_INFO format{};
    SNDFILE* file = nullptr;
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        file = sf_open_fd(descriptor, SFM_READ, &format, SF_FALSE);
    }
    bool playable = file && format.frames > 0 && format.frames != SF_COUNT_MAX && format.samplerate > 0 &&
                    format.samplerate <= highestFileRate && (format.channels == 1 || format.channels == 2);
    if (!playable) {
        if (file) sf_close(file);
        closeFile(descriptor);
        return false;
    }
    const bool atEnd = startFrame >= format.frames || (startFrame > 0 && sf_seek(file, startFrame, SEEK_SET) < 0);
    *source = DecodeSource{file, descriptor, format.channels, format.samplerate, atEnd};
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
    // The device starts paused, so its callback cannot wait on the lock held here.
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
    // Outside the lock: SDL takes the device's lock, which its thread holds while it mixes.
    if (device != 0) SDL_PauseAudioDevice(device, 0);
    return TRUE;
}

// The program plays its one stream once, so there is never a position to restart from.
BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) {
    OutputCall call;
    MusicStream* stream = findStream(call.output, handle);
    if (!stream) return FALSE;
    stream->waitForLead(leadWaitLimit);
    stream->playing = true;
    return TRUE;
}

BOOL BASS_ChannelPause(DWORD handle) {
    OutputCall call;
    MusicStream* stream = findStream(call.output, handle);
    if (!stream) return FALSE;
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
    replaced = std::move(*slot);
    *slot = std::move(fresh);
    return TRUE;
}

BOOL BASS_StreamFree(HSTREAM handle) {
    std::unique_ptr<MusicStream> freed;  // destroyed after the output's lock is released
    OutputCall call;
    std::unique_ptr<MusicStream>* slot = findSlot(call.output, handle);
    if (!slot) return FALSE;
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
    mixStreams(output, interleavedStereo, frames, true);
    for (std::size_t i = 0; i < frames * outputChannels; ++i) interleavedStereo[i] *= output.level;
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
    Streams streams;
    SDL_AudioDeviceID device = 0;
    {
        std::lock_guard<std::mutex> lock(output.mutex);
        streams = std::move(output.streams);
        output.streams.clear();
        device = output.device;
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
    // Closing waits for the device thread, which may be waiting for the lock in its callback.
    if (device != 0) {
        SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}
