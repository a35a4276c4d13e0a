#include "tests/support/heard_music.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <utility>

namespace {

constexpr double minimumGapSeconds = 0.001;
constexpr double matchingCorrelation = 0.8;
constexpr int coarseStep = 16;  // frames per sample of the coarse search

std::vector<float> monoOf(const std::vector<float>& stereo, std::size_t step) {
    std::vector<float> mono(stereo.size() / 2 / step);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        float sum = 0;
        for (std::size_t j = 0; j < step; ++j) sum += stereo[2 * (i * step + j)] + stereo[2 * (i * step + j) + 1];
        mono[i] = sum / static_cast<float>(2 * step);
    }
    return mono;
}

struct Match {
    long lag = 0;
    double correlation = -1;
};

// The normalised correlation of `a` from `at` with `b` from `at + lag`, over `length` samples
// (-1 where `b` does not reach).
double correlationAt(const std::vector<float>& a, const std::vector<float>& b, long at, long length, long lag) {
    const long start = at + lag;
    if (at < 0 || at + length > static_cast<long>(a.size()) || start < 0 || start + length > static_cast<long>(b.size())) {
        return -1;
    }
    double dot = 0, energyA = 0, energyB = 0;
    for (long i = 0; i < length; ++i) {
        dot += double(a[at + i]) * b[start + i];
        energyA += double(a[at + i]) * a[at + i];
        energyB += double(b[start + i]) * b[start + i];
    }
    return energyA > 0 && energyB > 0 ? dot / std::sqrt(energyA * energyB) : 0.0;
}

// The lag in [from, to] at which `b` best matches `a` over `length` samples from `at`.
Match bestLag(const std::vector<float>& a, const std::vector<float>& b, long at, long length, long from, long to) {
    Match best;
    for (long lag = from; lag <= to; ++lag) {
        const double correlation = correlationAt(a, b, at, length, lag);
        if (correlation > best.correlation) best = {lag, correlation};
    }
    return best;
}

// The `count` highest peaks of that correlation in [from, to], highest first. Music that repeats
// itself every few milliseconds (a held bass note) matches nearly as well a period away, and on
// averaged samples a period away can come out ahead: the exact match is among the peaks, not
// always the first.
std::vector<Match> highestPeaks(const std::vector<float>& a, const std::vector<float>& b, long at, long length, long from,
                                long to, std::size_t count) {
    std::vector<Match> all;
    for (long lag = from; lag <= to; ++lag) all.push_back({lag, correlationAt(a, b, at, length, lag)});
    std::vector<Match> peaks;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const bool aboveBefore = i == 0 || all[i].correlation > all[i - 1].correlation;
        const bool notBelowAfter = i + 1 == all.size() || all[i].correlation >= all[i + 1].correlation;
        if (all[i].correlation > 0 && aboveBefore && notBelowAfter) peaks.push_back(all[i]);
    }
    std::sort(peaks.begin(), peaks.end(), [](const Match& x, const Match& y) { return x.correlation > y.correlation; });
    if (peaks.size() > count) peaks.resize(count);
    return peaks;
}

long firstSound(const std::vector<float>& stereo) {
    for (std::size_t i = 0; i < stereo.size(); ++i) {
        if (stereo[i] != 0.0f) return static_cast<long>(i / 2);
    }
    return -1;
}

long lastSound(const std::vector<float>& stereo) {
    for (std::size_t i = stereo.size(); i > 0; --i) {
        if (stereo[i - 1] != 0.0f) return static_cast<long>((i - 1) / 2);
    }
    return -1;
}

}  // namespace

std::vector<float> readRawStereo(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::vector<float> samples(static_cast<std::size_t>(in.tellg()) / sizeof(float) / 2 * 2);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    return samples;
}

std::vector<float> decodeStereo(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file || info.channels < 1 || info.channels > 2) {
        if (file) sf_close(file);
        return {};
    }
    std::vector<float> decoded(static_cast<std::size_t>(info.frames) * info.channels);
    decoded.resize(static_cast<std::size_t>(sf_readf_float(file, decoded.data(), info.frames)) * info.channels);
    sf_close(file);
    if (info.channels == 2) return decoded;
    std::vector<float> stereo(decoded.size() * 2);
    for (std::size_t i = 0; i < decoded.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = decoded[i];
    return stereo;
}

HeardMusic analyseHeardMusic(const std::vector<float>& recording, const std::vector<float>& music, int rate,
                             double endMargin, double every) {
    HeardMusic heard;
    const long heardStart = firstSound(recording);
    const long musicStart = firstSound(music);
    if (heardStart < 0 || musicStart < 0) {
        heard.problem = heardStart < 0 ? "nothing was heard" : "the music is silent";
        return heard;
    }
    heard.startSeconds = double(heardStart) / rate;
    heard.heardSeconds = double(lastSound(recording) - heardStart) / rate;
    const double seconds = heard.heardSeconds - endMargin;
    const long span = static_cast<long>(seconds * rate);

    // Gaps: both channels exactly zero, which no stretch of the music is.
    std::vector<std::pair<long, long>> gapFrames;  // first frame and length
    const long shortest = static_cast<long>(minimumGapSeconds * rate);
    long run = 0;
    for (long i = heardStart; i <= heardStart + span; ++i) {
        const bool silent = i < heardStart + span && recording[2 * i] == 0.0f && recording[2 * i + 1] == 0.0f;
        if (silent) {
            ++run;
            continue;
        }
        if (run >= shortest) {
            gapFrames.emplace_back(i - run, run);
            ++heard.gaps;
            heard.gapStarts.push_back(double(i - run - heardStart) / rate);
            if (double(run) / rate > heard.longestGapSeconds) {
                heard.longestGapSeconds = double(run) / rate;
                heard.longestGapStartSeconds = double(i - run - heardStart) / rate;
            }
            heard.silentSeconds += double(run) / rate;
        }
        run = 0;
    }

    // Alignment, on stretches of the recording with no gap in them: a coarse search on averaged
    // mono, first near the offset that the last window and the silence since predict, then wide;
    // then the exact frame at full rate.
    const std::vector<float> coarseMusic = monoOf(music, coarseStep);
    const std::vector<float> coarseHeard = monoOf(recording, coarseStep);
    const std::vector<float> fineMusic = monoOf(music, 1);
    const std::vector<float> fineHeard = monoOf(recording, 1);
    const long window = rate / 4;
    auto gapIn = [&](long from, long to) {  // the first gap overlapping [from, to), or -1
        for (std::size_t g = 0; g < gapFrames.size(); ++g) {
            if (gapFrames[g].first < to && gapFrames[g].first + gapFrames[g].second > from) return static_cast<long>(g);
        }
        return -1L;
    };
    long offset = heardStart - musicStart;  // frames from the music to the recording
    long lastPlace = heardStart;
    bool first = true;
    long firstOffset = 0;
    for (double at = every; at + 1.0 <= seconds; at += every) {
        long place = heardStart + static_cast<long>(at * rate);
        for (long g; (g = gapIn(place, place + window)) >= 0;) place = gapFrames[g].first + gapFrames[g].second;
        if (place + window > heardStart + span) break;
        long predicted = offset;
        for (const auto& gap : gapFrames) {
            if (gap.first >= lastPlace && gap.first < place) predicted += gap.second;
        }
        // Near where it was (music that keeps to the clock) or near where the silence pushed it
        // (music that went on where it stopped); then anywhere within a few seconds. Each of the
        // averaged search's best peaks is then matched frame by frame, and the best match counts.
        Match fine;
        const long narrow = static_cast<long>(0.1 * rate) / coarseStep;
        const long wide = static_cast<long>(4.0 * rate) / coarseStep;
        for (const auto& [center, lags] : {std::pair{offset, narrow}, std::pair{predicted, narrow}, std::pair{offset, wide}}) {
            for (const Match& coarse : highestPeaks(coarseHeard, coarseMusic, place / coarseStep, window / coarseStep,
                                                    -center / coarseStep - lags, -center / coarseStep + lags, 32)) {
                const Match found = bestLag(fineHeard, fineMusic, place, window, coarse.lag * coarseStep - 2 * coarseStep,
                                            coarse.lag * coarseStep + 2 * coarseStep);
                if (found.correlation > fine.correlation) fine = found;
            }
            if (fine.correlation >= matchingCorrelation) break;
        }
        const double musicSeconds = double(place - heardStart) / rate;
        if (fine.correlation < matchingCorrelation) {
            ++heard.unaligned;
            heard.windows.push_back({musicSeconds, 0.0, fine.correlation});
            continue;
        }
        offset = -fine.lag;
        lastPlace = place;
        if (first) firstOffset = offset;
        first = false;
        const double drift = double(offset - firstOffset) / rate;
        heard.windows.push_back({musicSeconds, drift, fine.correlation});
        heard.largestDriftSeconds = std::max(heard.largestDriftSeconds, std::fabs(drift));
    }
    return heard;
}

std::string describe(const HeardMusic& heard) {
    if (!heard.problem.empty()) return heard.problem;
    char text[256];
    std::snprintf(text, sizeof text,
                  "%.1f s heard; %d gaps (longest %.1f ms, %.3f s of silence in all); largest drift %.1f ms; %d of %zu windows"
                  " match the music nowhere near",
                  heard.heardSeconds, heard.gaps, heard.longestGapSeconds * 1000, heard.silentSeconds, heard.largestDriftSeconds * 1000,
                  heard.unaligned, heard.windows.size());
    std::string line = text;
    line += "; offsets (ms)";
    for (const AlignedWindow& window : heard.windows) {
        std::snprintf(text, sizeof text, " %.0f@%.0f%s", window.offsetSeconds * 1000, window.musicSeconds,
                      window.correlation < matchingCorrelation ? "?" : "");
        line += text;
    }
    for (std::size_t i = 0; i < heard.gapStarts.size() && i < 8; ++i) {
        std::snprintf(text, sizeof text, "%s%.2f s", i == 0 ? "; gaps at " : ", ", heard.gapStarts[i]);
        line += text;
    }
    return line;
}

void expectWholeShowHeardInRealTime(const HeardMusic& heard, double bufferSeconds) {
    // The music starts once the output is open, a little after the show's clock; it is heard to
    // the end of the show (94 s), when the program ends.
    constexpr double leastHeardSeconds = 92.0;
    ASSERT_EQ(heard.problem, "");
    EXPECT_GT(heard.heardSeconds, leastHeardSeconds) << "the music did not play through the show";
    EXPECT_EQ(heard.gaps, 0) << "the music broke up; the longest gap was " << heard.longestGapSeconds << " s";
    EXPECT_EQ(heard.unaligned, 0) << "stretches of the recording are not the music at its place";
    EXPECT_LE(heard.largestDriftSeconds, bufferSeconds) << "the music left the show's clock";
}
