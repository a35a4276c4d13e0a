// What a real-time recording of the show's music says about its playback: the silent gaps in
// it, and where it lines up with the decoded music every few seconds. Samples are float stereo.
#pragma once

#include <string>
#include <vector>

// Interleaved float stereo as parec (--raw --format=float32le) and SDL's disk output write it.
std::vector<float> readRawStereo(const std::string& path);
// A music file decoded with libsndfile, as interleaved stereo at its own rate (empty if unreadable).
std::vector<float> decodeStereo(const std::string& path);

struct AlignedWindow {
    double musicSeconds;  // where the window lies in the recording, from the music's first sound
    double offsetSeconds;  // recording position minus music position, relative to the first window
    double correlation;    // normalised, at that offset
};

struct HeardMusic {
    std::string problem;    // empty when the recording could be analysed
    double startSeconds = 0;  // where the music starts in the recording
    double heardSeconds = 0;  // from its first sound to its last
    int gaps = 0;             // runs of digital silence of a millisecond or more
    double longestGapSeconds = 0;
    double silentSeconds = 0;
    std::vector<double> gapStarts;  // seconds after the music's start
    double longestGapStartSeconds = 0;
    std::vector<AlignedWindow> windows;
    int unaligned = 0;          // windows that match the music nowhere near
    double largestDriftSeconds = 0;  // the largest |offset| of the windows that matched
};

// Looks at the music from its first sound in the recording to `endMargin` seconds before its last
// (both at `rate`; the program's fade-out ends the music, so its last moments are all but silent):
// gaps anywhere in it, and the offset of a quarter-second window every `every` seconds.
HeardMusic analyseHeardMusic(const std::vector<float>& recording, const std::vector<float>& music, int rate,
                             double endMargin = 0.3, double every = 3.0);

// One line of figures for the test's output.
std::string describe(const HeardMusic& heard);

// With the test framework: a whole show heard in real time (from `analyseHeardMusic`) played its
// music through with no gap, every window of it the music at its place, never further than
// `bufferSeconds` from where it started against the show's clock.
void expectWholeShowHeardInRealTime(const HeardMusic& heard, double bufferSeconds);
