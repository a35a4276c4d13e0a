// The music harness: the bytes become the music file, which the audio layer opens as the program
// does (BASS_StreamCreateFile) on its offline output; the first seconds are then mixed through
// audioRenderOffline and must come out as finite samples of bounded size. (A file at another rate
// is resampled with a windowed sinc, whose weights add up to about 2.2 in absolute value at worst:
// so much can a full-scale input overshoot. The device clips it.)
#include "platform/audio_control.h"
#include "platform/bass.h"
#include "tests/fuzz/harness.h"

#include <sndfile.h>

#include <cmath>
#include <vector>

namespace {

constexpr int rate = 44100;
constexpr std::size_t renderedFrames = 2 * rate;
constexpr std::size_t blockFrames = 4096;
constexpr float loudest = 2.5f;

// A short tone in the given container, written by libsndfile.
std::string toneBytes(int format, int channels, double seconds) {
    fuzzWorkingDirectory();
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open("seed.sound", SFM_WRITE, &info);
    if (!file) harnessFailure(std::string("cannot write a seed: ") + sf_strerror(nullptr));
    std::vector<float> samples(static_cast<std::size_t>(seconds * rate) * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = 0.4f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(i / channels) / rate));
    }
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels)));
    sf_close(file);
    return readWholeFile("seed.sound");
}

}  // namespace

std::vector<Seed> harnessSeeds() {
    return {
        {"tone.ogg", toneBytes(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 0.3)},
        {"mono.ogg", toneBytes(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 0.2)},
        {"tone.wav", toneBytes(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.05)},
        {"tone.flac", toneBytes(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 0.1)},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzWorkingDirectory();
    writeInputFile("vortiq.ogg", data, size);
    audioReset();
    audioUseOfflineOutput();
    if (!BASS_Init(-1, rate, BASS_DEVICE_STEREO, nullptr, nullptr)) harnessFailure("the offline output did not start");
    const HSTREAM music = BASS_StreamCreateFile(FALSE, "vortiq.ogg", 0, 0, BASS_STREAM_AUTOFREE);
    BASS_ChannelPlay(music, FALSE);
    std::vector<float> block(blockFrames * 2);
    for (std::size_t done = 0; done < renderedFrames; done += blockFrames) {
        if (audioRenderOffline(block.data(), blockFrames) != blockFrames) harnessFailure("the mix came out short");
        for (float sample : block) {
            if (!std::isfinite(sample) || std::fabs(sample) > loudest) {
                harnessFailure("a sample out of range: " + std::to_string(sample) + " at frame " + std::to_string(done));
            }
        }
    }
    audioReset();
    return 0;
}
