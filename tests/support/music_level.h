// What a recording of the show's output holds of its music: for a stretch of the recording, where
// in the music it lies and at what level it was played. The stretch is found by its loudness
// envelope, so a recording made by a device that fell behind real time, or that skipped, is read
// as it was played rather than by where it ought to be.
#pragma once

#include <string>
#include <vector>

struct HeardStretch {
    double musicTime = -1;  // where the stretch begins in the music, in seconds; -1 when not found
    double gain = 0;        // its level against the music's own there: 1 at full volume
};

class MusicReference {
public:
    // The music file, decoded at its own rate, which for the show's music is the output's 44.1 kHz.
    explicit MusicReference(const std::string& path);
    bool loaded() const { return !envelope.empty(); }
    // The stretch of `recording` (interleaved float stereo at 44.1 kHz) from `from` to `to` seconds.
    HeardStretch locate(const std::vector<float>& recording, double from, double to) const;
    // The level of that stretch against the music from `musicTime` on; -1 when out of either.
    double gainAt(const std::vector<float>& recording, double from, double to, double musicTime) const;

private:
    std::vector<double> envelope;  // the music's energy in steps of 10 ms
};

// With the test framework: a recording of a whole show (interleaved float stereo at 44.1 kHz,
// ending with the show) holds the music of `musicPath` at full volume from its first seconds until
// the fade-out, which takes it to silence by the end. A device that falls behind real time gives a
// recording shorter than the show: its stretches are read against the music they hold, and times
// are taken back from its end, the show's end (94 s).
void expectWholeShowsMusic(const std::vector<float>& recording, const std::string& musicPath);

// The level of the second of `recording` that comes nearest the music's own at its place: 1 when
// the music was heard at full volume somewhere in it, 0 when it was not heard at all.
double nearestFullLevel(const MusicReference& music, const std::vector<float>& recording);
