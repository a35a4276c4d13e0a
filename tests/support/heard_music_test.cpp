// The real-time tests' reading of a recording: where each window of it lies in the music. Music
// that holds a low note repeats itself every period of that note, and a window a period away
// matches all but exactly; the reading must still find the exact place.

#include "tests/support/heard_music.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

constexpr int rate = 44100;
constexpr double pi = 3.14159265358979323846;
constexpr long notePeriod = 1010;  // frames: a held bass note of about 43.7 Hz

// Ten seconds of a held low note over faint noise (a fixed sequence, so every run is the same).
std::vector<float> heldNote() {
    std::vector<float> music(2 * 10 * rate);
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < music.size() / 2; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const float hiss = 0.05f * (static_cast<float>(noise >> 8) / float(1 << 24) - 0.5f);
        const float note = 0.5f * static_cast<float>(std::sin(2 * pi * double(i) / notePeriod));
        music[2 * i] = note + hiss;
        music[2 * i + 1] = note + hiss;
    }
    return music;
}

// The music as heard: `lead` frames of silence, then the music, which from `jumpAt` on is
// `jump` frames further on, as after a skip.
std::vector<float> heard(const std::vector<float>& music, long lead, long jumpAt, long jump) {
    const long frames = static_cast<long>(music.size() / 2);
    std::vector<float> recording(2 * (lead + frames), 0.0f);
    for (long i = 0; i < frames; ++i) {
        const long from = i < jumpAt ? i : i + jump;
        if (from >= frames) break;
        recording[2 * (lead + i)] = music[2 * from];
        recording[2 * (lead + i) + 1] = music[2 * from + 1];
    }
    return recording;
}

TEST(HeardMusicTest, EveryWindowOfAHeldNoteIsReadAtItsExactPlace) {
    const std::vector<float> music = heldNote();
    struct Case {
        long lead, jumpAt, jump;
        double offsetAfterJump;  // seconds
    };
    // Leads that fall between the averaged search's steps, and a skip of exactly one period.
    for (const Case& c : {Case{1000, 0, 0, 0.0}, Case{1542, 0, 0, 0.0}, Case{2007, 0, 0, 0.0},
                          Case{1542, 5 * rate, notePeriod, -double(notePeriod) / rate}}) {
        SCOPED_TRACE("lead " + std::to_string(c.lead) + ", skip of " + std::to_string(c.jump));
        const HeardMusic reading = analyseHeardMusic(heard(music, c.lead, c.jumpAt, c.jump), music, rate, 0.3, 0.5);
        ASSERT_EQ(reading.problem, "");
        ASSERT_GE(reading.windows.size(), 15u);
        for (const AlignedWindow& window : reading.windows) {
            const bool afterJump = c.jump != 0 && window.musicSeconds >= double(c.jumpAt) / rate;
            EXPECT_NEAR(window.offsetSeconds, afterJump ? c.offsetAfterJump : 0.0, 0.5 / rate) << "at " << window.musicSeconds << " s";
            EXPECT_GT(window.correlation, 0.999) << "at " << window.musicSeconds << " s";
        }
    }
}

}  // namespace
