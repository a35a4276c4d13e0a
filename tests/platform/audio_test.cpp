// The music calls, heard through SDL's disk audio driver (which records what the device played,
// in real time) and through the offline output. The tones are Ogg Vorbis files made here.

#include "platform/audio_control.h"
#include "platform/bass.h"
#include "platform/linux/control.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// libsndfile 1.2.0 leaks the Vorbis header record of an Ogg file that it fails to open, as the
// cut-off files here are on purpose; the leak checker of the sanitizer build lets that one go.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\n"; }

namespace {

namespace fs = std::filesystem;
using Samples = std::vector<float>;  // interleaved stereo at the output rate unless said otherwise

constexpr int outputRate = 44100;
constexpr float toneAmplitude = 0.5f;
constexpr float heardThreshold = 0.02f;

// ---- files -----------------------------------------------------------------------------------

struct ToneFile {
    int rate;
    int channels;
    double leftHz;
    double rightHz;  // unused for mono
    double seconds;
};

// A sine per channel at toneAmplitude, with 5 ms fades so its edges do not click.
void writeTone(const std::string& path, const ToneFile& tone, int format = SF_FORMAT_OGG | SF_FORMAT_VORBIS) {
    SF_INFO info{};
    info.samplerate = tone.rate;
    info.channels = tone.channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    double quality = 0.9;
    sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    const std::size_t frames = static_cast<std::size_t>(tone.seconds * tone.rate);
    const std::size_t fade = std::max<std::size_t>(1, static_cast<std::size_t>(0.005 * tone.rate));
    Samples samples(frames * tone.channels);
    for (std::size_t i = 0; i < frames; ++i) {
        double edge = std::min({1.0, double(i) / fade, double(frames - 1 - i) / fade});
        double envelope = toneAmplitude * 0.5 * (1.0 - std::cos(M_PI * edge));
        for (int c = 0; c < tone.channels; ++c) {
            double hz = c == 0 ? tone.leftHz : tone.rightHz;
            samples[i * tone.channels + c] = static_cast<float>(envelope * std::sin(2.0 * M_PI * hz * i / tone.rate));
        }
    }
    ASSERT_EQ(sf_writef_float(file, samples.data(), frames), static_cast<sf_count_t>(frames));
    sf_close(file);
}

// What libsndfile itself decodes from a file, interleaved in the file's own layout.
Samples decodeFile(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return {};
    Samples samples(static_cast<std::size_t>(info.frames) * info.channels);
    samples.resize(static_cast<std::size_t>(sf_readf_float(file, samples.data(), info.frames)) * info.channels);
    sf_close(file);
    return samples;
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Samples readFloats(const std::string& path) {
    std::string bytes = readBytes(path);
    Samples samples(bytes.size() / sizeof(float));
    std::copy(bytes.data(), bytes.data() + samples.size() * sizeof(float), reinterpret_cast<char*>(samples.data()));
    return samples;
}

// ---- measures --------------------------------------------------------------------------------

std::size_t frameCount(const Samples& stereo) { return stereo.size() / 2; }

// The frames from the first to the last one heard on either channel.
struct Span {
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t length() const { return last + 1 - first; }
};

std::optional<Span> heardSpan(const Samples& stereo) {
    std::optional<Span> span;
    for (std::size_t i = 0; i < frameCount(stereo); ++i) {
        if (std::fabs(stereo[2 * i]) > heardThreshold || std::fabs(stereo[2 * i + 1]) > heardThreshold) {
            if (!span) span = Span{i, i};
            span->last = i;
        }
    }
    return span;
}

// Frequency from the first and last upward zero crossings in [begin, end), interpolated.
double pitch(const Samples& stereo, int channel, std::size_t begin, std::size_t end, int rate) {
    double firstCrossing = -1, lastCrossing = -1;
    int crossings = 0;
    for (std::size_t i = begin + 1; i < end; ++i) {
        float a = stereo[2 * (i - 1) + channel], b = stereo[2 * i + channel];
        if (a < 0 && b >= 0) {
            double at = double(i - 1) + a / (a - b);
            if (firstCrossing < 0) firstCrossing = at;
            lastCrossing = at;
            ++crossings;
        }
    }
    return crossings < 2 ? 0.0 : (crossings - 1) * rate / (lastCrossing - firstCrossing);
}

double rms(const Samples& stereo, int channel, std::size_t begin, std::size_t end) {
    double sum = 0;
    for (std::size_t i = begin; i < end; ++i) sum += double(stereo[2 * i + channel]) * stereo[2 * i + channel];
    return std::sqrt(sum / double(end - begin));
}

// The longest run of frames inside [begin, end) where neither channel is heard: a dropout.
std::size_t longestQuietRun(const Samples& stereo, std::size_t begin, std::size_t end) {
    std::size_t longest = 0, run = 0;
    for (std::size_t i = begin; i < end; ++i) {
        bool quiet = std::fabs(stereo[2 * i]) <= heardThreshold && std::fabs(stereo[2 * i + 1]) <= heardThreshold;
        run = quiet ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// The largest jump between neighbouring samples of one channel: a click stands out against a tone.
float largestStep(const Samples& stereo) {
    float largest = 0;
    for (std::size_t i = 2; i < stereo.size(); ++i) largest = std::max(largest, std::fabs(stereo[i] - stereo[i - 2]));
    return largest;
}

float largestMagnitude(const Samples& samples, std::size_t beginSample = 0) {
    float largest = 0;
    for (std::size_t i = beginSample; i < samples.size(); ++i) largest = std::max(largest, std::fabs(samples[i]));
    return largest;
}

// The peak of each window of `window` frames over both channels.
std::vector<float> peakEnvelope(const Samples& stereo, std::size_t window) {
    std::vector<float> peaks;
    for (std::size_t start = 0; start + window <= frameCount(stereo); start += window) {
        float peak = 0;
        for (std::size_t i = 2 * start; i < 2 * (start + window); ++i) peak = std::max(peak, std::fabs(stereo[i]));
        peaks.push_back(peak);
    }
    return peaks;
}

// The expected largest step of a tone: its slope at the zero crossing, with room for the codec.
float toneStepLimit(double hz, double amplitude) {
    return static_cast<float>(1.3 * 2.0 * M_PI * hz / outputRate * amplitude);
}

// ---- fixture ---------------------------------------------------------------------------------

// Each test works in a fresh directory of its own, where the program's music file would be.
class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vortiq-audio-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        previousDirectory = fs::current_path();
        fs::current_path(directory);
        diskOutput = (directory / "device-output.raw").string();
        setenv("SDL_DISKAUDIOFILE", diskOutput.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);  // as the test list sets it, for runs outside it
    }

    void TearDown() override {
        audioReset();
        fs::current_path(previousDirectory);
        fs::remove_all(directory);
    }

    // Opens the disk device and checks that it works in the format the output file is read in.
    void initDevice() {
        ASSERT_EQ(BASS_Init(-1, outputRate, BASS_DEVICE_STEREO, nullptr, nullptr), TRUE);
        SDL_AudioSpec obtained = audioDeviceFormat();
        ASSERT_EQ(obtained.freq, outputRate);
        ASSERT_EQ(obtained.channels, 2);
        ASSERT_EQ(obtained.format, AUDIO_F32SYS);
        ASSERT_GT(obtained.samples, 0);
        deviceBufferFrames = obtained.samples;
    }

    void waitUntilStreamsFreed(double seconds) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (audioStreamCount() > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_EQ(audioStreamCount(), 0u) << "the stream did not free itself at its end";
    }

    // Closes the device and reads back everything it played.
    Samples deviceOutput() {
        audioReset();
        return readFloats(diskOutput);
    }

    // The program's own sequence of calls on the disk device; returns the stream's handle.
    HSTREAM startMusic(const char* file, float volume) {
        HSTREAM stream = BASS_StreamCreateFile(FALSE, file, 0, 0, BASS_STREAM_AUTOFREE);
        EXPECT_NE(stream, 0u);
        EXPECT_EQ(BASS_SetVolume(volume), TRUE);
        EXPECT_EQ(BASS_Start(), TRUE);
        EXPECT_EQ(BASS_ChannelPlay(stream, FALSE), TRUE);
        return stream;
    }

    fs::path directory;
    fs::path previousDirectory;
    std::string diskOutput;
    int deviceBufferFrames = 0;
};

// ---- device output ---------------------------------------------------------------------------

struct ToneCase {
    const char* name;
    ToneFile tone;
};

void PrintTo(const ToneCase& toneCase, std::ostream* out) { *out << toneCase.name; }

class DeviceToneTest : public AudioTest, public ::testing::WithParamInterface<ToneCase> {};

// The tone comes out at its pitch, on the right channels, for its length, once, with no dropout
// or click; then the stream frees itself.
TEST_P(DeviceToneTest, PlaysAtItsPitchAndLengthOnce) {
    const ToneFile& tone = GetParam().tone;
    ASSERT_NO_FATAL_FAILURE(writeTone("vortiq.ogg", tone));
    ASSERT_NO_FATAL_FAILURE(initDevice());
    HSTREAM stream = startMusic("vortiq.ogg", 1.0f);
    ASSERT_NO_FATAL_FAILURE(waitUntilStreamsFreed(tone.seconds + 3.0));
    EXPECT_EQ(BASS_ChannelPlay(stream, FALSE), FALSE) << "a freed stream still answers";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Samples out = deviceOutput();

    std::optional<Span> span = heardSpan(out);
    ASSERT_TRUE(span.has_value()) << "nothing was heard in " << frameCount(out) << " frames";
    EXPECT_NEAR(span->length() / double(outputRate), tone.seconds, 0.005);
    EXPECT_GT(frameCount(out), span->last + outputRate / 10) << "the output stopped with the music";
    std::size_t middleBegin = span->first + outputRate / 10, middleEnd = span->last - outputRate / 10;
    EXPECT_LT(longestQuietRun(out, span->first + outputRate / 100, span->last - outputRate / 100), 4u)
        << "a dropout inside the music";
    double rightHz = tone.channels == 1 ? tone.leftHz : tone.rightHz;
    EXPECT_NEAR(pitch(out, 0, middleBegin, middleEnd, outputRate), tone.leftHz, 0.2);
    EXPECT_NEAR(pitch(out, 1, middleBegin, middleEnd, outputRate), rightHz, 0.2);
    for (int channel = 0; channel < 2; ++channel) {
        EXPECT_NEAR(rms(out, channel, middleBegin, middleEnd), toneAmplitude / std::sqrt(2.0), 0.01) << channel;
    }
    EXPECT_LT(largestStep(out), toneStepLimit(std::max(tone.leftHz, rightHz), toneAmplitude));
    if (tone.channels == 1) {
        float difference = 0;
        for (std::size_t i = 0; i < frameCount(out); ++i) difference = std::max(difference, std::fabs(out[2 * i] - out[2 * i + 1]));
        EXPECT_EQ(difference, 0.0f) << "mono is not the same on both channels";
    }
}

INSTANTIATE_TEST_SUITE_P(Tones, DeviceToneTest,
                         ::testing::Values(ToneCase{"Stereo44k", {44100, 2, 440.0, 550.0, 1.5}},
                                           ToneCase{"Mono48k", {48000, 1, 440.0, 0.0, 1.5}},
                                           ToneCase{"Mono22k", {22050, 1, 330.0, 0.0, 1.0}}),
                         [](const ::testing::TestParamInfo<ToneCase>& param) { return std::string(param.param.name); });

TEST_F(AudioTest, HalfVolumeHalvesTheLevel) {
    ASSERT_NO_FATAL_FAILURE(writeTone("vortiq.ogg", {44100, 2, 440.0, 440.0, 1.0}));
    ASSERT_NO_FATAL_FAILURE(initDevice());
    startMusic("vortiq.ogg", 0.5f);
    EXPECT_EQ(audioLevel(), 0.5f);
    ASSERT_NO_FATAL_FAILURE(waitUntilStreamsFreed(4.0));
    Samples out = deviceOutput();

    std::optional<Span> span = heardSpan(out);
    ASSERT_TRUE(span.has_value());
    Samples reference = decodeFile("vortiq.ogg");  // the file's own stereo at 44.1 kHz
    std::size_t skip = outputRate / 10, length = span->length() - 2 * skip;
    for (int channel = 0; channel < 2; ++channel) {
        double full = rms(reference, channel, skip, skip + length);
        EXPECT_NEAR(rms(out, channel, span->first + skip, span->first + skip + length) / full, 0.5, 0.01) << channel;
    }
}

// Each change while the music plays is complete within one device buffer and makes no click.
// Three changes, so that the chance of all of them falling where the tone crosses zero (where
// even a jump would not show) is negligible.
TEST_F(AudioTest, VolumeChangesRampWithinOneBuffer) {
    ASSERT_NO_FATAL_FAILURE(writeTone("vortiq.ogg", {44100, 2, 440.0, 440.0, 1.5}));
    ASSERT_NO_FATAL_FAILURE(initDevice());
    startMusic("vortiq.ogg", 1.0f);
    for (float level : {0.5f, 1.0f, 0.5f}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(350));
        EXPECT_EQ(BASS_SetVolume(level), TRUE);
    }
    ASSERT_NO_FATAL_FAILURE(waitUntilStreamsFreed(4.0));
    Samples out = deviceOutput();

    std::optional<Span> span = heardSpan(out);
    ASSERT_TRUE(span.has_value());
    EXPECT_LT(largestStep(out), toneStepLimit(440.0, toneAmplitude));

    // The peak level of each window of a little over one period, as runs of full, half and between.
    enum class Heard { full, half, between };
    struct Run {
        Heard level;
        std::size_t windows;
    };
    const std::size_t window = 101;
    Samples music(out.begin() + 2 * (span->first + outputRate / 50), out.begin() + 2 * (span->last - outputRate / 50));
    std::vector<Run> runs;
    for (float peak : peakEnvelope(music, window)) {
        Heard level = peak > 0.95f * toneAmplitude                             ? Heard::full
                      : std::fabs(peak - 0.5f * toneAmplitude) < 0.03f * toneAmplitude ? Heard::half
                                                                                       : Heard::between;
        if (runs.empty() || runs.back().level != level) runs.push_back({level, 0});
        ++runs.back().windows;
    }
    std::vector<Heard> steady;
    for (const Run& run : runs) {
        if (run.level == Heard::between) {
            EXPECT_LE(run.windows, deviceBufferFrames / window + 2) << "a change took longer than a buffer";
        } else {
            steady.push_back(run.level);
        }
    }
    EXPECT_EQ(steady, (std::vector<Heard>{Heard::full, Heard::half, Heard::full, Heard::half}));
}

// Nothing the program cannot play makes a stream, a sound, a hang or a crash.
TEST_F(AudioTest, UnplayableFilesGiveNoStreamAndSilence) {
    ASSERT_NO_FATAL_FAILURE(writeTone("tone.ogg", {44100, 2, 440.0, 440.0, 1.0}));
    std::string tone = readBytes("tone.ogg");
    writeBytes("empty.ogg", "");
    writeBytes("cut-in-header.ogg", tone.substr(0, 100));
    writeBytes("cut-in-music.ogg", tone.substr(0, tone.size() * 7 / 10));
    writeBytes("text.ogg", "This is a plain text file, not music.\n");
    std::string noise(4096, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    writeBytes("noise.ogg", noise);
    fs::create_directory("folder.ogg");
    ASSERT_EQ(mkfifo("pipe.ogg", 0600), 0);
    // A real WAV whose header claims two billion samples a second.
    SF_INFO wav{};
    wav.samplerate = 44100;
    wav.channels = 1;
    wav.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* forged = sf_open("forged-rate.wav", SFM_WRITE, &wav);
    ASSERT_NE(forged, nullptr);
    std::vector<short> silence(4410, 0);
    sf_write_short(forged, silence.data(), static_cast<sf_count_t>(silence.size()));
    sf_close(forged);
    std::string header = readBytes("forged-rate.wav");
    ASSERT_EQ(header.substr(12, 4), "fmt ");
    const std::uint32_t forgedRate = 2000000000u;
    for (int i = 0; i < 4; ++i) header[24 + i] = static_cast<char>(forgedRate >> (8 * i));
    writeBytes("forged-rate.wav", header);

    ASSERT_NO_FATAL_FAILURE(initDevice());
    for (const char* name : {"missing.ogg", "empty.ogg", "cut-in-header.ogg", "cut-in-music.ogg", "text.ogg", "noise.ogg",
                             "folder.ogg", "pipe.ogg", "forged-rate.wav"}) {
        SCOPED_TRACE(name);
        HSTREAM stream = BASS_StreamCreateFile(FALSE, name, 0, 0, BASS_STREAM_AUTOFREE);
        EXPECT_EQ(stream, 0u);
        EXPECT_EQ(BASS_ChannelPlay(stream, FALSE), FALSE);
    }
    EXPECT_EQ(audioStreamCount(), 0u);
    EXPECT_EQ(BASS_SetVolume(1.0f), TRUE);
    EXPECT_EQ(BASS_Start(), TRUE);
    float buffer[2 * 64];
    EXPECT_EQ(audioRenderOffline(buffer, 64), 0u) << "offline rendering while a device plays";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Samples out = deviceOutput();
    EXPECT_GT(frameCount(out), std::size_t(outputRate / 10)) << "the device did not run";
    EXPECT_EQ(largestMagnitude(out), 0.0f);
}

// With no device, or an armed failure, BASS_Init fails and every other call does nothing.
TEST_F(AudioTest, NoDeviceMakesEveryCallHarmless) {
    ASSERT_NO_FATAL_FAILURE(writeTone("vortiq.ogg", {44100, 2, 440.0, 440.0, 1.0}));
    struct NoDeviceCase {
        const char* name;
        const char* driver;
        bool armFailure;
    };
    for (const NoDeviceCase& c : {NoDeviceCase{"driver that does not exist", "no-such-driver", false},
                                  NoDeviceCase{"armed failure", "disk", true}}) {
        SCOPED_TRACE(c.name);
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        if (c.armFailure) audioFailNextInit();
        for (int attempt = 0; attempt < 2; ++attempt) {  // before and after the failed BASS_Init
            EXPECT_EQ(BASS_StreamCreateFile(FALSE, "vortiq.ogg", 0, 0, BASS_STREAM_AUTOFREE), 0u);
            EXPECT_EQ(BASS_SetVolume(0.25f), FALSE);
            EXPECT_EQ(BASS_Start(), FALSE);
            EXPECT_EQ(BASS_ChannelPlay(1, FALSE), FALSE);
            EXPECT_EQ(audioLevel(), 1.0f);
            EXPECT_EQ(audioDeviceFormat().freq, 0);
            float buffer[2 * 64];
            EXPECT_EQ(audioRenderOffline(buffer, 64), 0u);
            if (attempt == 0) {
                EXPECT_EQ(BASS_Init(-1, outputRate, BASS_DEVICE_STEREO, nullptr, nullptr), FALSE);
            }
        }
        EXPECT_EQ(audioStreamCount(), 0u);
        audioReset();
    }
    setenv("SDL_AUDIODRIVER", "disk", 1);
    ASSERT_NO_FATAL_FAILURE(initDevice());  // the failures left nothing behind
    EXPECT_EQ(BASS_Init(-1, outputRate, BASS_DEVICE_STEREO, nullptr, nullptr), FALSE) << "opened twice";
}

// ---- offline output --------------------------------------------------------------------------

constexpr std::size_t videoFrame = outputRate / 60;  // the samples of one video frame at 60 Hz

// Renders video frame by video frame until `frames` frames, as the capture tool does.
Samples renderOffline(std::size_t frames) {
    Samples out(2 * frames);
    for (std::size_t done = 0; done < frames; done += videoFrame) {
        std::size_t count = std::min(videoFrame, frames - done);
        EXPECT_EQ(audioRenderOffline(out.data() + 2 * done, count), count);
    }
    return out;
}

// Plays vortiq.ogg on the offline output and renders its first `frames` frames.
void playOffline(std::size_t frames, Samples* out) {
    audioUseOfflineOutput();
    ASSERT_EQ(BASS_Init(-1, outputRate, BASS_DEVICE_STEREO, nullptr, nullptr), TRUE);
    HSTREAM stream = BASS_StreamCreateFile(FALSE, "vortiq.ogg", 0, 0, BASS_STREAM_AUTOFREE);
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(BASS_ChannelPlay(stream, FALSE), TRUE);
    *out = renderOffline(frames);
}

TEST_F(AudioTest, OfflineOutputRendersTheFileAtTheLevelSet) {
    ASSERT_NO_FATAL_FAILURE(writeTone("vortiq.ogg", {44100, 2, 440.0, 550.0, 1.0}));
    Samples reference = decodeFile("vortiq.ogg");
    ASSERT_FALSE(reference.empty());
    audioUseOfflineOutput();
    ASSERT_EQ(BASS_Init(-1, outputRate, BASS_DEVICE_STEREO, nullptr, nullptr), TRUE);
    EXPECT_EQ(audioDeviceFormat().freq, 0) << "offline output opened a device";
    HSTREAM stream = BASS_StreamCreateFile(FALSE, "vortiq.ogg", 0, 0, BASS_STREAM_AUTOFREE);
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(BASS_Start(), TRUE);
    EXPECT_EQ(largestMagnitude(renderOffline(videoFrame)), 0.0f) << "heard before BASS_ChannelPlay";
    EXPECT_EQ(BASS_ChannelPlay(stream, FALSE), TRUE);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // nothing plays by itself meanwhile

    // The level set before each video frame applies exactly to that frame's samples.
    struct LevelChange {
        std::size_t videoFrameIndex;
        float set;
        float applied;
    };
    const LevelChange changes[] = {{0, 0.8f, 0.8f}, {20, 0.25f, 0.25f}, {35, 3.0f, 1.0f}, {45, -1.0f, 0.0f}, {50, 1.0f, 1.0f}};
    const std::size_t videoFrames = frameCount(reference) / videoFrame + 10;
    float level = 1.0f;
    std::size_t mismatches = 0;
    for (std::size_t v = 0; v < videoFrames; ++v) {
        for (const LevelChange& change : changes) {
            if (change.videoFrameIndex != v) continue;
            EXPECT_EQ(BASS_SetVolume(change.set), TRUE);
            EXPECT_EQ(audioLevel(), change.applied);
            level = change.applied;
        }
        Samples out = renderOffline(videoFrame);
        for (std::size_t i = 0; i < out.size(); ++i) {
            std::size_t at = v * 2 * videoFrame + i;
            float expected = at < reference.size() ? reference[at] * level : 0.0f;
            mismatches += out[i] != expected;
        }
    }
    EXPECT_EQ(mismatches, 0u) << "rendered samples differ from the file's at the level set";
    EXPECT_EQ(audioStreamCount(), 0u) << "the stream did not free itself at its end";
    EXPECT_EQ(BASS_ChannelPlay(stream, FALSE), FALSE);
    EXPECT_EQ(largestMagnitude(renderOffline(outputRate / 10)), 0.0f);
}

TEST_F(AudioTest, OfflineOutputResamplesMonoToBothChannels) {
    const ToneFile tone{48000, 1, 440.0, 0.0, 1.5};
    ASSERT_NO_FATAL_FAILURE(writeTone("vortiq.ogg", tone));
    Samples out;
    ASSERT_NO_FATAL_FAILURE(playOffline(2 * outputRate, &out));

    std::optional<Span> span = heardSpan(out);
    ASSERT_TRUE(span.has_value());
    EXPECT_LT(span->first, std::size_t(outputRate / 200)) << "the music started late";
    EXPECT_NEAR(span->length() / double(outputRate), tone.seconds, 0.002);
    std::size_t middleBegin = span->first + outputRate / 10, middleEnd = span->last - outputRate / 10;
    for (int channel = 0; channel < 2; ++channel) {
        EXPECT_NEAR(pitch(out, channel, middleBegin, middleEnd, outputRate), tone.leftHz, 0.05) << channel;
        EXPECT_NEAR(rms(out, channel, middleBegin, middleEnd), toneAmplitude / std::sqrt(2.0), 0.01) << channel;
    }
    std::size_t different = 0;
    for (std::size_t i = 0; i < frameCount(out); ++i) different += out[2 * i] != out[2 * i + 1];
    EXPECT_EQ(different, 0u);
    EXPECT_LT(largestStep(out), toneStepLimit(tone.leftHz, toneAmplitude));
}

// A file whose decoding fails part way plays what it has, exactly, and then silence: never noise.
// (A cut FLAC file keeps its length in its header, so it opens and fails only where it was cut.)
TEST_F(AudioTest, DecodingFailurePartWayStopsThereInSilence) {
    ASSERT_NO_FATAL_FAILURE(writeTone("whole.flac", {44100, 2, 440.0, 550.0, 1.5}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    Samples whole = decodeFile("whole.flac");
    std::string bytes = readBytes("whole.flac");
    writeBytes("vortiq.ogg", bytes.substr(0, bytes.size() * 6 / 10));
    Samples out;
    ASSERT_NO_FATAL_FAILURE(playOffline(2 * outputRate, &out));

    std::optional<Span> span = heardSpan(out);
    ASSERT_TRUE(span.has_value());
    double heardSeconds = span->length() / double(outputRate);
    EXPECT_GT(heardSeconds, 0.3);
    EXPECT_LT(heardSeconds, 1.2);
    std::size_t played = 2 * (span->last + 1);
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < played; ++i) mismatches += out[i] != whole[i];
    EXPECT_EQ(mismatches, 0u) << "what played is not the file's music";
    EXPECT_EQ(largestMagnitude(out, played), 0.0f) << "sound after the cut";
    EXPECT_EQ(audioStreamCount(), 0u);
}

// A file of one frame a second resamples to a second of output per frame: decoded a whole block at
// a time, its first block alone would be hundreds of megabytes of samples.
TEST_F(AudioTest, AVerySlowFileIsDecodedInSmallSteps) {
    ASSERT_NO_FATAL_FAILURE(writeTone("vortiq.ogg", {1, 2, 0.1, 0.1, 2000.0}, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    Samples out;
    ASSERT_NO_FATAL_FAILURE(playOffline(outputRate / 2, &out));
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "peak memory grew by this many KiB";
    EXPECT_LE(largestMagnitude(out), 1.0f);
}

}  // namespace
