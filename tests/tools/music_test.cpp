// The show's soundtrack, rendered and encoded as the build does, then decoded with libsndfile and
// measured: format and length, level in every section, the changes at the section boundaries,
// headroom, and identical bytes from run to run.
#include "tools/music/music.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/working_directory.h"

namespace {

constexpr double pi = 3.14159265358979323846;

struct Decoded {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
    double seconds() const { return double(samples.size()) / channels / sampleRate; }
};

Decoded decode(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    Decoded decoded;
    if (!file) return decoded;
    decoded.sampleRate = info.samplerate;
    decoded.channels = info.channels;
    decoded.samples.resize(std::size_t(info.frames * info.channels));
    decoded.samples.resize(std::size_t(sf_readf_float(file, decoded.samples.data(), info.frames) * info.channels));
    sf_close(file);
    return decoded;
}

std::vector<char> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double decibels(double power) { return 10.0 * std::log10(std::max(power, 1e-20)); }

// Mean power of both channels between two times, in dBFS.
double rmsDb(const Decoded& d, double from, double to) {
    const std::size_t first = std::size_t(from * d.sampleRate) * 2, last = std::size_t(to * d.sampleRate) * 2;
    double sum = 0.0;
    for (std::size_t i = first; i < last; ++i) sum += double(d.samples[i]) * d.samples[i];
    return decibels(sum / double(last - first));
}

// Power of the mid signal in a band around `centre` (constant-peak band-pass, Q 1.4), in dB.
double bandDb(const Decoded& d, double centre, double from, double to) {
    const double w = 2.0 * pi * centre / d.sampleRate, alpha = std::sin(w) / (2.0 * 1.4), a0 = 1.0 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0, sum = 0;
    const std::size_t first = std::size_t(from * d.sampleRate), last = std::size_t(to * d.sampleRate);
    for (std::size_t i = first; i < last; ++i) {
        const double x = 0.5 * (d.samples[2 * i] + d.samples[2 * i + 1]);
        const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        sum += y * y;
    }
    return decibels(sum / double(last - first));
}

// One render, encoded to a file in a fresh directory and decoded again, shared by the file tests.
class MusicFile : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        directory = std::make_unique<TemporaryWorkingDirectory>();
        path = directory->path() + "/vortiq.ogg";
        written = music::writeOggVorbis(path, music::renderShow());
        decoded = decode(path);
    }
    static void TearDownTestSuite() { directory.reset(); }
    void SetUp() override {
        ASSERT_TRUE(written);
        ASSERT_EQ(decoded.channels, 2);
    }

    static inline std::unique_ptr<TemporaryWorkingDirectory> directory;
    static inline std::string path;
    static inline bool written = false;
    static inline Decoded decoded;
};

TEST_F(MusicFile, IsStereo44kOfTheShowsLengthBelowFullScale) {
    EXPECT_EQ(decoded.sampleRate, 44100);
    EXPECT_GE(decoded.seconds(), 93.5);
    EXPECT_LE(decoded.seconds(), 96.0);
    float peak = 0.0f;
    for (float v : decoded.samples) peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, 1.0f) << "the decoded track clips";
    EXPECT_GE(peak, 0.5f) << "the track is far too quiet";
    EXPECT_LT(std::filesystem::file_size(path), 1'500'000u);
}

TEST_F(MusicFile, EverySectionPlaysWellAboveSilence) {
    struct Case {
        const char* section;
        double from, to, minimumDb;
    };
    const Case cases[] = {
        {"opening", 1, 12, -24}, {"rings", 12, 26, -20},     {"pillars", 26, 40, -18},
        {"panels", 40, 52, -20}, {"greetings", 52, 65, -18}, {"set piece", 65, 70, -21},
        {"vortex", 70, 84, -16}, {"finale", 84, 88, -16},
        // The show fades the music itself from 90 s on, so the track must not have faded before.
        {"finale before the fade", 88, 90, -16}, {"finale during the fade", 92, 94, -16},
    };
    for (const Case& c : cases) EXPECT_GT(rmsDb(decoded, c.from, c.to), c.minimumDb) << c.section;

    const double climax = rmsDb(decoded, 70, 84);
    for (const Case& late : {cases[8], cases[9]})
        EXPECT_GT(rmsDb(decoded, late.from, late.to), climax - 2.0) << late.section << " is not at full level";
    EXPECT_LT(rmsDb(decoded, 1, 12), climax - 4.0) << "the opening should be sparse";
}

TEST_F(MusicFile, ChangesWhereThePictureChanges) {
    // Four seconds either side of each boundary; the band that the new section's instruments move.
    struct Case {
        double boundary;
        double band;
        double minimumChangeDb;  // signed: what the level in the band must at least rise (or fall) by
        const char* why;
    };
    const Case cases[] = {
        {12, 50, 8.0, "the kick comes in with the rings"},
        {26, 12000, 3.0, "sixteenth hats and claps with the pillars"},
        {26, 120, 1.0, "the bass line starts"},
        {40, 50, -2.5, "the kick drops out for the panels"},
        {52, 1500, 1.5, "the lead plays the theme in the greetings"},
        {65, 120, -2.5, "the beat and bass stop for the set piece"},
        {70, 50, 6.0, "everything comes back for the vortex"},
        {84, 6000, -1.5, "the open hats stop for the finale"},
    };
    for (const Case& c : cases) {
        const double change = bandDb(decoded, c.band, c.boundary, c.boundary + 4) -
                              bandDb(decoded, c.band, c.boundary - 4, c.boundary);
        if (c.minimumChangeDb > 0)
            EXPECT_GE(change, c.minimumChangeDb) << c.why << " at " << c.boundary << " s";
        else
            EXPECT_LE(change, c.minimumChangeDb) << c.why << " at " << c.boundary << " s";
    }
}

TEST(MusicRender, HasHeadroomNoDcAndEndsWithoutAClick) {
    const std::vector<float> show = music::renderShow();
    ASSERT_EQ(show.size(), std::size_t(music::showSeconds * music::sampleRate) * music::channelCount);
    float peak = 0.0f;
    double sums[2] = {0.0, 0.0};
    for (std::size_t i = 0; i < show.size(); ++i) {
        ASSERT_TRUE(std::isfinite(show[i])) << "at sample " << i;
        peak = std::max(peak, std::fabs(show[i]));
        sums[i % 2] += show[i];
    }
    // Below -0.9 dBFS, so the encoder's overshoot stays under full scale.
    EXPECT_LT(peak, 0.9f);
    const double frames = double(show.size() / 2);
    EXPECT_LT(std::fabs(sums[0] / frames), 1e-3);
    EXPECT_LT(std::fabs(sums[1] / frames), 1e-3);
    const std::size_t lastMillisecond = std::size_t(0.001 * music::sampleRate) * 2;
    for (std::size_t i = show.size() - lastMillisecond; i < show.size(); ++i) EXPECT_LT(std::fabs(show[i]), 0.01f);
}

TEST(MusicRender, GivesTheSameBytesEveryTime) {
    TemporaryWorkingDirectory directory;
    const std::vector<float> first = music::renderShow(), second = music::renderShow();
    EXPECT_TRUE(first == second);
    // Two files from one process: the encoder's own stream serial differs between them unless fixed.
    ASSERT_TRUE(music::writeOggVorbis("first.ogg", first));
    ASSERT_TRUE(music::writeOggVorbis("second.ogg", second));
    const std::vector<char> a = bytesOf("first.ogg"), b = bytesOf("second.ogg");
    ASSERT_GT(a.size(), 100'000u);
    EXPECT_TRUE(a == b);
    // The fixed serial did not break the pages: the file still decodes whole.
    const Decoded decoded = decode("first.ogg");
    EXPECT_EQ(decoded.samples.size(), first.size());
}

}  // namespace
