// The loudness of a music file: the root mean square of each short step of its decoded samples,
// both channels together, on a decibel scale.

#include "preview/music_loudness.h"

#include "platform/file_system.h"
#include "platform/paths.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace {

// A mean square 40 dB below full scale maps to level 0, and full scale (0 dB) maps to 1; the
// levels in between are linear in decibels.
constexpr double floorDecibels = -40.0;
// Frames read per call to sf_readf_float; only the memory of one read and how often givenUp is
// checked depend on it, not the levels.
constexpr sf_count_t blockFrames = 4096;

float level(double sumOfSquares, sf_count_t samples) {
    // Returns 0 before log10 is called, because log10 of zero is minus infinity and an empty step
    // would divide by zero.
    if (samples == 0 || sumOfSquares <= 0.0) return 0.0f;
    // Example: a mean square of 0.01 gives -20 dB, so 1 - (-20 / -40) = 0.5. A mean square of 1e-4
    // or less gives 0, and one above 1 gives positive decibels that are clamped to 1.
    const double decibels = 10.0 * std::log10(sumOfSquares / static_cast<double>(samples));
    return static_cast<float>(std::clamp(1.0 - decibels / floorDecibels, 0.0, 1.0));
}

// Read through the same checks as the music itself: a regular, non-empty file, opened without
// blocking. Empty when it cannot be read.
std::vector<float> measureFile(const std::string& name, const std::atomic<bool>& givenUp) {
    const std::string path = findPlatformFile(name.c_str());
    if (path.empty()) return {};
    const int descriptor = openRegularFile(path);
    if (descriptor < 0) return {};
    SF_INFO format{};
    SNDFILE* file = sf_open_fd(descriptor, SFM_READ, &format, SF_FALSE);
    std::vector<float> levels;
    if (file && format.samplerate > 0 && format.channels > 0) {
        // Frames per level, for example 44100 / 20 = 2205. It is at least 1, so rates below 20 Hz
        // still give one level per frame.
        const sf_count_t stepFrames = std::max<sf_count_t>(1, format.samplerate / loudnessStepsPerSecond);
        std::vector<float> block(static_cast<std::size_t>(blockFrames * format.channels));
        double sum = 0.0;
        sf_count_t inStep = 0;
        sf_count_t read = 0;
        // givenUp is checked only between reads, so stop() waits for at most one block. A read of
        // 0 (the end of the file or an error) ends the loop with the levels so far.
        while (!givenUp && (read = sf_readf_float(file, block.data(), blockFrames)) > 0) {
            for (sf_count_t frame = 0; frame < read; ++frame) {
                for (int channel = 0; channel < format.channels; ++channel) {
                    const double sample = block[static_cast<std::size_t>(frame * format.channels + channel)];
                    // Non-finite samples add nothing to the sum but still count in the divisor, so
                    // they read as silence.
                    if (std::isfinite(sample)) sum += sample * sample;
                }
                // sum and inStep carry over from one read to the next, so a step may span two
                // blocks.
                if (++inStep == stepFrames) {
                    levels.push_back(level(sum, stepFrames * format.channels));
                    sum = 0.0;
                    inStep = 0;
                }
            }
        }
        // The shorter last step is averaged over its own frames only, so it is not diluted toward
        // silence.
        if (inStep > 0) levels.push_back(level(sum, inStep * format.channels));
    }
    if (file) sf_close(file);
    // With SF_FALSE, sf_close leaves the descriptor open, so it is closed here, also when
    // sf_open_fd failed.
    closeFile(descriptor);
    return levels;
}

}  // namespace

// Joins the worker before the members it captures through `this` are destroyed.
MusicLoudness::~MusicLoudness() { stop(); }

void MusicLoudness::stop() {
    // Order matters: givenUp is cleared only after the join, so the old worker always sees it set
    // and never publishes, and the next worker starts with it clear.
    givenUp = true;
    if (worker.joinable()) worker.join();
    givenUp = false;
}

void MusicLoudness::measure(const std::string& file) {
    stop();
    // The file name is captured by value, so the caller's string may go at once.
    worker = std::thread([this, file] {
        std::vector<float> levels = measureFile(file, givenUp);
        // A given-up measure, which may be partial, is dropped, and the previous result stays for
        // take().
        if (givenUp) return;
        std::lock_guard<std::mutex> hold(finishedLock);
        // Replaces a result that was not yet taken.
        measured = std::move(levels);
        finished = true;
    });
}

bool MusicLoudness::take(std::vector<float>& levels) {
    std::lock_guard<std::mutex> hold(finishedLock);
    if (!finished) return false;
    levels = std::move(measured);
    // A moved-from vector is only valid, not surely empty, so it is cleared.
    measured.clear();
    // The next call returns false until another measure finishes.
    finished = false;
    return true;
}
