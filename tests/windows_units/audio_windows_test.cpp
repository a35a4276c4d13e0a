// The audio layer on Windows: music files opened through the path service and the C runtime's
// descriptors, decoded by the libsndfile DLL (Ogg Vorbis, FLAC, WAV), mixed at the output rate;
// and the real output through SDL's disk driver, which records what was played.
#include "platform/audio_control.h"
#include "platform/bass.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The mixer rate given to BASS_Init; one second of interleaved stereo at this rate is 2 * 44100 =
// 88200 floats.
constexpr int outputRate = 44100;
// Peak of the test tone. Its RMS is 0.5 / sqrt 2 ≈ 0.354, which the decode test checks, and the
// real-output test checks the recorded peak against 0.5 itself.
constexpr double toneAmplitude = 0.5;
constexpr double pi = 3.14159265358979323846;

// One second of a sine at toneAmplitude, on each channel.
void writeTone(const std::string& path, int format, int rate, int channels) {
    // Zero-initialised because for writing libsndfile reads only rate, channels and format, which
    // are set below.
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // With no file handle, sf_strerror(nullptr) reports why the open failed. The ASSERT only
    // leaves writeTone, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    // One second of interleaved samples: 48000 mono gives 48000 floats, and 44100 stereo gives
    // 88200.
    std::vector<float> samples(static_cast<std::size_t>(rate) * channels);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Integer division gives both channels of a frame the same phase: in stereo, samples 0 and
        // 1 are both frame 0.
        const double frame = static_cast<double>(i / channels);
        samples[i] = static_cast<float>(toneAmplitude * std::sin(2.0 * pi * 440.0 * frame / rate));
    }
    // sf_writef_float counts frames, not samples, so `rate` frames is exactly one second; any
    // shorter write fails here.
    ASSERT_EQ(sf_writef_float(file, samples.data(), rate), rate);
    sf_close(file);
}

// RMS over the half-open range [from, to); callers pass a non-empty range.
double rootMeanSquare(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

class WindowsAudio : public testing::Test {
protected:
    // Runs after every test, including one stopped by a failed ASSERT, so the next test's
    // BASS_Init starts from reset audio state.
    void TearDown() override { audioReset(); }
    // As a member it is built before SetUp and destroyed after TearDown, so it outlives every file
    // the test writes.
    TemporaryWorkingDirectory folder;
};

TEST_F(WindowsAudio, decodesEachFormatTheMusicMayComeIn) {
    struct Case {
        const char* file;
        int format;
        int rate;
        int channels;
    };
    // The three cases differ in rate (44100, 48000, 22050) and channel count, so two must be
    // resampled to 44100 and the mono FLAC must reach both output channels.
    for (const Case& c : {Case{"music.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2},
                          Case{"Music.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 1},
                          Case{"music.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 2}}) {
        SCOPED_TRACE(c.file);
        ASSERT_NO_FATAL_FAILURE(writeTone(c.file, c.format, c.rate, c.channels));
        // Each iteration calls BASS_Init again, so the previous case's state is reset first.
        audioReset();
        // Chosen before BASS_Init so the offline output is in place when the device is set up.
        audioUseOfflineOutput();
        ASSERT_TRUE(BASS_Init(-1, outputRate, BASS_DEVICE_STEREO, nullptr, nullptr));
        // Named the way the program names its music: backslashed and in another letter case.
        const std::string name = std::string(".\\") + c.file;
        const HSTREAM stream = BASS_StreamCreateFile(FALSE, name.c_str(), 0, 0, BASS_STREAM_AUTOFREE);
        ASSERT_NE(stream, 0u);
        ASSERT_TRUE(BASS_Start());
        ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
        // Room for one second of interleaved stereo; audioRenderOffline returns a frame count,
        // 44100 here.
        std::vector<float> mixed(2 * outputRate);
        ASSERT_EQ(audioRenderOffline(mixed.data(), outputRate), static_cast<std::size_t>(outputRate));
        // The middle of the second, on both channels: a full-level sine's RMS is its peak / sqrt 2.
        std::vector<float> left, right;
        // Frames 11025 up to 33075 skip the first and last quarter second; the 22050 frames kept
        // per channel hold 220 cycles of the 440 Hz tone.
        for (std::size_t i = outputRate / 4; i < 3 * outputRate / 4; ++i) {
            left.push_back(mixed[2 * i]);
            right.push_back(mixed[2 * i + 1]);
        }
        // Expected 0.5 / 1.414 ≈ 0.354 within 0.02; a channel left silent or doubled by the mono
        // case would miss it.
        EXPECT_NEAR(rootMeanSquare(left, 0, left.size()), toneAmplitude / std::sqrt(2.0), 0.02);
        EXPECT_NEAR(rootMeanSquare(right, 0, right.size()), toneAmplitude / std::sqrt(2.0), 0.02);
    }
}

TEST_F(WindowsAudio, refusesWhatIsNoMusic) {
    // Opening and dropping a stream creates a zero-byte file.
    std::ofstream("empty.ogg", std::ios::binary);
    std::ofstream("text.ogg", std::ios::binary) << "not music at all, only words";
    // A directory with a music extension, so only the file-type check can refuse it.
    fs::create_directory("folder.ogg");
    audioUseOfflineOutput();
    ASSERT_TRUE(BASS_Init(-1, outputRate, BASS_DEVICE_STEREO, nullptr, nullptr));
    // NUL and CON are Windows device names, not files in the folder.
    for (const char* name : {"missing.ogg", "empty.ogg", "text.ogg", "folder.ogg", "NUL", "CON"}) {
        EXPECT_EQ(BASS_StreamCreateFile(FALSE, name, 0, 0, BASS_STREAM_AUTOFREE), 0u) << name;
    }
    // Failed creations must leave no stream registered.
    EXPECT_EQ(audioStreamCount(), 0u);
}

TEST_F(WindowsAudio, playsThroughTheRealOutput) {
    ASSERT_NO_FATAL_FAILURE(writeTone("vortiq.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2));
    const std::string recording = (fs::current_path() / "played.raw").string();
    // Both variables are set before BASS_Init so they are in place when the output opens; the disk
    // driver writes what is played to `recording`.
    SetEnvironmentVariableA("SDL_AUDIODRIVER", "disk");
    SetEnvironmentVariableA("SDL_DISKAUDIOFILE", recording.c_str());
    ASSERT_TRUE(BASS_Init(-1, outputRate, BASS_DEVICE_STEREO, nullptr, nullptr));
    const SDL_AudioSpec format = audioDeviceFormat();
    EXPECT_EQ(format.freq, outputRate);
    EXPECT_EQ(format.channels, 2);
    const HSTREAM music = BASS_StreamCreateFile(FALSE, "vortiq.ogg", 0, 0, BASS_STREAM_AUTOFREE);
    ASSERT_NE(music, 0u);
    ASSERT_TRUE(BASS_Start());
    ASSERT_TRUE(BASS_ChannelPlay(music, FALSE));
    // Playback runs in real time, so 1.5 s of waiting yields about that much audio.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // Output is reset before the recording is read back.
    audioReset();

    std::ifstream in(recording, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The recording is read as 32-bit floats; a trailing partial float is dropped.
    std::vector<float> played(bytes.size() / sizeof(float));
    std::memcpy(played.data(), bytes.data(), played.size() * sizeof(float));
    // More than 44100 floats of stereo is more than 22050 frames, half a second at the output
    // rate.
    ASSERT_GT(played.size(), static_cast<std::size_t>(outputRate)) << "less than half a second recorded";
    float loudest = 0.0f;
    for (float sample : played) loudest = std::max(loudest, std::fabs(sample));
    // The peak, not the RMS, is compared with 0.5 within 0.05.
    EXPECT_NEAR(loudest, toneAmplitude, 0.05);
}

}  // namespace
