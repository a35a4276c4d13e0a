#include "tests/support/music_level.h"

#include "tests/support/heard_music.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const int rate = 44100;
const size_t step = rate / 100;  // frames in 10 ms

// The correlation of the shapes of two envelopes of one length, from -1 to 1.
double shapeMatch(const std::vector<double>& a, const double* b) {
    double meanA = 0, meanB = 0;
    for (size_t i = 0; i < a.size(); ++i) meanA += a[i], meanB += b[i];
    meanA /= a.size();
    meanB /= a.size();
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - meanA) * (b[i] - meanB);
        aa += (a[i] - meanA) * (a[i] - meanA);
        bb += (b[i] - meanB) * (b[i] - meanB);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : -1;
}

// The mean energy of each 10 ms of interleaved stereo, from frame `first` for `steps` steps.
std::vector<double> energyEnvelope(const std::vector<float>& stereo, size_t first, size_t steps) {
    std::vector<double> energies(steps, 0.0);
    for (size_t s = 0; s < steps; ++s) {
        for (size_t i = 2 * (first + s * step); i < 2 * (first + (s + 1) * step) && i < stereo.size(); ++i) {
            energies[s] += static_cast<double>(stereo[i]) * stereo[i];
        }
        energies[s] /= 2 * step;
    }
    return energies;
}

// Whether `steps` steps from `from` seconds on lie within the recording. Counted in frames: an end
// given in seconds may lie a rounding error past the recording's own.
bool holds(const std::vector<float>& recording, double from, size_t steps) {
    return from >= 0 && static_cast<size_t>(from * rate) + steps * step <= recording.size() / 2;
}

}  // namespace

MusicReference::MusicReference(const std::string& path) {
    const std::vector<float> music = decodeStereo(path);
    envelope = energyEnvelope(music, 0, music.size() / 2 / step);
}

HeardStretch MusicReference::locate(const std::vector<float>& recording, double from, double to) const {
    HeardStretch found;
    const size_t steps = static_cast<size_t>(std::lround((to - from) * 100));
    if (steps == 0 || steps > envelope.size() || !holds(recording, from, steps)) return found;
    const std::vector<double> heard = energyEnvelope(recording, static_cast<size_t>(from * rate), steps);
    double best = -2;
    size_t bestAt = 0;
    for (size_t at = 0; at + steps <= envelope.size(); ++at) {
        const double match = shapeMatch(heard, envelope.data() + at);
        if (match > best) best = match, bestAt = at;
    }
    found.musicTime = bestAt / 100.0;
    found.gain = gainAt(recording, from, to, found.musicTime);
    return found;
}

double MusicReference::gainAt(const std::vector<float>& recording, double from, double to, double musicTime) const {
    const size_t steps = static_cast<size_t>(std::lround((to - from) * 100));
    const size_t at = static_cast<size_t>(std::lround(musicTime * 100));
    if (musicTime < 0 || at + steps > envelope.size() || !holds(recording, from, steps)) return -1;
    double heardEnergy = 0, musicEnergy = 0;
    for (double energy : energyEnvelope(recording, static_cast<size_t>(from * rate), steps)) heardEnergy += energy;
    for (size_t i = 0; i < steps; ++i) musicEnergy += envelope[at + i];
    return musicEnergy > 0 ? std::sqrt(heardEnergy / musicEnergy) : -1;
}

void expectWholeShowsMusic(const std::vector<float>& recording, const std::string& musicPath) {
    const double end = static_cast<double>(recording.size()) / 2 / rate;
    ASSERT_GT(end, 20.0) << "hardly any music was played";
    const MusicReference music(musicPath);
    ASSERT_TRUE(music.loaded()) << musicPath;
    // The device opens with the show's clock running: the music starts within two seconds.
    for (double at = 2.0; at + 1.0 < end - 6.0; at += 1.0) {
        EXPECT_NEAR(music.locate(recording, at, at + 1.0).gain, 1.0, 0.15) << "not at full volume " << at << " s into the recording";
    }
    const HeardStretch beforeFade = music.locate(recording, end - 8.0, end - 5.0);
    EXPECT_NEAR(beforeFade.gain, 1.0, 0.15) << "not at full volume before 90 s";
    // The fade's last second is too quiet and too short to be found by its shape; the recording
    // holds every frame the device played, so it is read where it follows on from the seconds before.
    const auto fadedGain = [&](double from, double to) {
        return music.gainAt(recording, from, to, beforeFade.musicTime + from - (end - 8.0));
    };
    const double byQuarter = fadedGain(end - 1.0, end - 0.5);
    EXPECT_TRUE(byQuarter >= 0 && byQuarter < 0.6) << "about a quarter by 93 s: " << byQuarter;
    const double bySilence = fadedGain(end - 0.2, end);
    EXPECT_TRUE(bySilence >= 0 && bySilence < 0.15) << "silent by 94 s: " << bySilence;
}

double nearestFullLevel(const MusicReference& music, const std::vector<float>& recording) {
    const double end = static_cast<double>(recording.size()) / 2 / rate;
    double nearest = 0;
    for (double at = 0; at + 1.0 <= end; at += 0.5) {
        const double gain = music.locate(recording, at, at + 1.0).gain;
        if (std::fabs(gain - 1.0) < std::fabs(nearest - 1.0)) nearest = gain;
    }
    return nearest;
}
