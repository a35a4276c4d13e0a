// The synthesised voices. Each call adds one note into a stereo track at a time in seconds;
// noise is seeded from the note's own start, so every render is the same.
#pragma once

#include <cstddef>
#include <vector>

namespace music {

struct Track {
    explicit Track(std::size_t frames) : left(frames), right(frames) {}
    void add(std::size_t frame, float l, float r) {
        if (frame < left.size()) {
            left[frame] += l;
            right[frame] += r;
        }
    }
    std::vector<float> left, right;
};

std::size_t frameAt(double seconds);

void kick(Track& track, double start, float gain);
void snare(Track& track, double start, float gain);
void clap(Track& track, double start, float gain);
void hat(Track& track, double start, float gain, bool open);
void crash(Track& track, double start, float gain);
void impact(Track& track, double start, float gain);  // falling sub boom for a hit
void riser(Track& track, double start, double length, float gain);

// brightness 0..1 opens the filter.
void bass(Track& track, double start, double length, int note, float gain, float brightness);
void pad(Track& track, double start, double length, int note, float gain, float brightness,
         double attack);
void pluck(Track& track, double start, int note, float gain, float pan, float brightness);
void lead(Track& track, double start, double length, int note, float gain);

}  // namespace music
