/*
 * Synthesizes drum hits and pitched voices sample by sample and hands each stereo frame to a
 * Track. Each public function builds its own oscillators, noise sources and filters, then calls
 * render, which runs a per-frame lambda from frameAt(start) and fades the last 10 ms. Noise is
 * seeded from the start frame and a per-voice salt, so the same call at the same time always
 * produces the same samples. Voices whose tone moves retune their filters every 8th, 16th or 32nd
 * frame, always including frame 0, so each filter is tuned before its first process call.
 */
#include "tools/music/instruments.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tools/music/music.h"

namespace music {
namespace {

constexpr double pi = 3.14159265358979323846;
// Seconds per frame, the time step of every oscillator.
constexpr double dt = 1.0 / sampleRate;

// Note 69 is 440 Hz and each 12 steps double it: 81 gives 880 and 57 gives 220.
double noteFrequency(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// 1200 cents per octave: cents(1200) is 2, and cents(7) ≈ 1.004.
double cents(double amount) { return std::pow(2.0, amount / 1200.0); }

// Equal-power pan, -1 left to +1 right.
float panLeft(float pan) { return float(std::cos((pan + 1.0) * pi / 4.0)); }
// The angle runs from 0 to pi/2 as pan goes from -1 to +1. At pan 0 both gains are 0.707, so left²
// + right² is always 1.
float panRight(float pan) { return float(std::sin((pan + 1.0) * pi / 4.0)); }

// Linear attack, hold until `length`, linear release to silence.
float gate(double t, double attack, double length, double release) {
    // For example gate(t, 0.003, 0.5, 0.04) is 0.5 at t = 0.0015, 1 until 0.5 s, 0.5 at 0.52 s,
    // and is clamped at 0 from 0.54 s on.
    if (t < attack) return float(t / attack);
    if (t < length) return 1.0f;
    return float(std::max(0.0, 1.0 - (t - length) / release));
}

struct Noise {
    // The OR with 1 makes the state odd and thus never zero, a state that xorshift would never
    // leave.
    explicit Noise(std::uint32_t seed) : state(seed * 2654435761u | 1u) {}
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The top 24 bits are scaled by 2 / 2^24 and shifted to lie in [-1, 1).
        return float(state >> 8) * (2.0f / 16777216.0f) - 1.0f;
    }
    std::uint32_t state;
};

// Seeded from the start frame and a salt: the same hit at the same time repeats exactly, and
// different salts give a voice's two sides different noise.
Noise noiseFor(double start, std::uint32_t salt) { return Noise(std::uint32_t(frameAt(start)) ^ salt); }

// Band-limited saw: the step at the wrap is smoothed so high notes do not alias into hiss.
struct Saw {
    // Polynomial correction around the wrap. Just after it (t < step) it rises from -1 to 0, and
    // just before it (t > 1 - step) from 0 to 1. Subtracting it from the ramp rounds off the jump
    // from +1 to -1.
    static double blep(double t, double step) {
        if (t < step) {
            t /= step;
            return t + t - t * t - 1.0;
        }
        if (t > 1.0 - step) {
            t = (t - 1.0) / step;
            return t * t + t + t + 1.0;
        }
        return 0.0;
    }
    float next(double frequency) {
        const double step = frequency * dt;
        // The output is taken before the phase advances; the ramp 2·phase - 1 runs from -1 to +1.
        const double value = 2.0 * phase - 1.0 - blep(phase, step);
        phase += step;
        // A single subtraction wraps the phase only while step is below 1, that is while the
        // frequency is under sampleRate.
        if (phase >= 1.0) phase -= 1.0;
        return float(value);
    }
    double phase = 0.0;
};

// Square from two saws half a period apart.
struct Square {
    float next(double frequency) { return 0.5f * (a.next(frequency) - b.next(frequency)); }
    // b starts half a period ahead, and halving the difference keeps the square near ±1.
    Saw a, b{0.5};
};

struct Sine {
    float next(double frequency) {
        const double value = std::sin(2.0 * pi * phase);
        phase += frequency * dt;
        if (phase >= 1.0) phase -= 1.0;
        return float(value);
    }
    double phase = 0.0;
};

// Two-integrator state-variable filter; stays stable while its cutoff moves.
struct Filter {
    struct Out {
        float low, band, high;
    };
    void tune(double cutoff, double q) {
        // The cutoff is clamped to 20 Hz through 0.45·sampleRate, so the tan argument stays below
        // 0.45·pi and g stays finite.
        const double g = std::tan(pi * std::clamp(cutoff, 20.0, 0.45 * sampleRate) * dt);
        // Damping is 1/q: q 0.6 gives k ≈ 1.67, strongly damped, and q 2 gives 0.5, resonant.
        k = float(1.0 / q);
        a1 = float(1.0 / (1.0 + g * (g + 1.0 / q)));
        a2 = float(g) * a1;
        a3 = float(g) * a2;
    }
    Out process(float in) {
        const float v3 = in - ic2;
        const float v1 = a1 * ic1 + a2 * v3;
        const float v2 = ic2 + a2 * ic1 + a3 * v3;
        // Each integrator state becomes twice its new output minus its old state.
        ic1 = 2.0f * v1 - ic1;
        ic2 = 2.0f * v2 - ic2;
        // High-pass is what is left of the input after the damped band and the low-pass are
        // removed.
        return {v2, v1, in - k * v1 - v2};
    }
    // With the zero defaults, low and band stay 0 and high equals the input, so tune must run
    // before the output is used.
    float ic1 = 0.0f, ic2 = 0.0f, k = 1.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
};

// Calls voice(t) -> {left, right} for every frame of `seconds` from `start`. The last few
// milliseconds fade out, so a voice cut off before it has died away does not click.
template <typename Voice>
void render(Track& track, double start, double seconds, Voice voice) {
    const std::size_t first = frameAt(start);
    // The frame count is truncated, and the fade covers 10 ms or the whole voice if it is shorter.
    const std::size_t count = std::size_t(seconds * sampleRate);
    const std::size_t fade = std::min(count, std::size_t(0.01 * sampleRate));
    for (std::size_t i = 0; i < count; ++i) {
        // The voice gets its time since start and its frame index; the index decides which frames
        // retune filters.
        const auto [l, r] = voice(i * dt, i);
        // The tail is 1 at frame count - fade and falls to 1/fade on the last frame, so no sample
        // is forced to exactly zero.
        const float tail = i + fade < count ? 1.0f : float(count - i) / float(fade);
        track.add(first + i, l * tail, r * tail);
    }
}

struct Pair {
    float l, r;
};

}  // namespace

// Negative times clamp to frame 0, and others round to the nearest frame.
std::size_t frameAt(double seconds) { return std::size_t(std::llround(std::max(0.0, seconds) * sampleRate)); }

void kick(Track& track, double start, float gain) {
    Sine body;
    Noise click = noiseFor(start, 0x4b1c);
    render(track, start, 0.8, [&](double t, std::size_t) {
        // Pitch starts at 46 + 120 + 30 = 196 Hz and falls toward 46 Hz, the 30 ms term dying
        // first.
        const double frequency = 46.0 + 120.0 * std::exp(-t / 0.03) + 30.0 * std::exp(-t / 0.12);
        // A 1.5 ms ramp-in, then a 0.26 s decay.
        const float amp = float(std::exp(-t / 0.26) * std::min(1.0, t / 0.0015));
        float v = body.next(frequency) * amp + click.next() * 0.25f * float(std::exp(-t / 0.0025));
        // tanh softly limits the summed body and click before gain scales it.
        v = std::tanh(1.6f * v) * gain;
        return Pair{v, v};
    });
}

void snare(Track& track, double start, float gain) {
    Sine low, high;
    Noise noise = noiseFor(start, 0x5a4e);
    Filter colour;
    // A band-pass on the noise, set once because it never moves.
    colour.tune(3200.0, 0.6);
    render(track, start, 0.4, [&](double t, std::size_t) {
        const float tone = (0.6f * low.next(185.0) + 0.3f * high.next(330.0)) * float(std::exp(-t / 0.05));
        const float rattle = colour.process(noise.next()).band * 1.4f * float(std::exp(-t / 0.12));
        const float v = (tone + rattle) * gain;
        return Pair{v, v};
    });
}

void clap(Track& track, double start, float gain) {
    Noise left = noiseFor(start, 0xc1a9), right = noiseFor(start, 0xc1aa);
    Filter fl, fr;
    fl.tune(1400.0, 1.4);
    fr.tune(1500.0, 1.4);
    render(track, start, 0.35, [&](double t, std::size_t) {
        // A few hands slightly apart, then the room.
        double amp = 0.0;
        for (double offset : {0.0, 0.011, 0.023})
            if (t >= offset) amp = std::max(amp, std::exp(-(t - offset) / 0.007));
        // From 31 ms a 0.8-level tail decays over 80 ms.
        if (t >= 0.031) amp = std::max(amp, 0.8 * std::exp(-(t - 0.031) / 0.08));
        const float a = float(amp) * gain * 1.8f;
        // Separate noise and cutoffs 100 Hz apart make the two sides differ.
        return Pair{fl.process(left.next()).band * a, fr.process(right.next()).band * a};
    });
}

void hat(Track& track, double start, float gain, bool open) {
    Noise noise = noiseFor(start, open ? 0x0fe7 : 0x0c15);
    Filter air;
    air.tune(7500.0, 0.8);
    const double decay = open ? 0.16 : 0.03;
    // The voice lasts six decay times, 0.18 s closed or 0.96 s open, by which point the level is
    // exp(-6) ≈ 0.0025.
    render(track, start, decay * 6.0, [&](double t, std::size_t) {
        const float v = air.process(noise.next()).high * gain * float(std::exp(-t / decay));
        // The left side is 0.8 of the right.
        return Pair{v * 0.8f, v};
    });
}

void crash(Track& track, double start, float gain) {
    Noise left = noiseFor(start, 0xc4a5), right = noiseFor(start, 0xc4a6);
    Filter fl, fr;
    fl.tune(5000.0, 0.7);
    fr.tune(5200.0, 0.7);
    render(track, start, 3.0, [&](double t, std::size_t) {
        const float amp = gain * float(std::exp(-t / 0.7) * std::min(1.0, t / 0.002));
        return Pair{fl.process(left.next()).high * amp, fr.process(right.next()).high * amp};
    });
}

void impact(Track& track, double start, float gain) {
    Sine boom;
    Noise noise = noiseFor(start, 0x1b9c);
    Filter thump;
    thump.tune(400.0, 0.7);
    render(track, start, 3.0, [&](double t, std::size_t) {
        // The boom falls from 92 Hz toward 32 Hz.
        const double frequency = 32.0 + 60.0 * std::exp(-t / 0.4);
        const float body = boom.next(frequency) * float(std::exp(-t / 0.9));
        const float hit = thump.process(noise.next()).low * float(std::exp(-t / 0.08));
        const float v = std::tanh(1.4f * (body + hit)) * gain * float(std::min(1.0, t / 0.002));
        return Pair{v, v};
    });
}

void riser(Track& track, double start, double length, float gain) {
    Noise left = noiseFor(start, 0x7153), right = noiseFor(start, 0x7154);
    Filter fl, fr;
    Saw tone;
    render(track, start, length, [&](double t, std::size_t i) {
        const double rise = t / length;
        // Retunes on every 16th frame, frame 0 included, so both filters are tuned before first
        // use.
        if (i % 16 == 0) {
            // The cutoff grows from 300 Hz to 9000 Hz over `length`, with the right side 5%
            // higher.
            const double cutoff = 300.0 * std::pow(30.0, rise);
            fl.tune(cutoff, 2.0);
            fr.tune(cutoff * 1.05, 2.0);
        }
        // The level rises with rise²: halfway through it is a quarter of gain.
        const float amp = gain * float(rise * rise);
        // The whine climbs from 110 Hz to 880 Hz, three octaves.
        const float whine = tone.next(110.0 * std::pow(8.0, rise)) * 0.15f;
        return Pair{(fl.process(left.next()).band + whine) * amp, (fr.process(right.next()).band + whine) * amp};
    });
}

void bass(Track& track, double start, double length, int note, float gain, float brightness) {
    const double frequency = noteFrequency(note), detuned = frequency * cents(7.0);
    // b starts at phase 0.3, so the two saws are not aligned at the start.
    Saw a, b{0.3};
    Sine sub;
    Filter filter;
    // The extra 0.05 s covers the 0.04 s release of the gate below.
    render(track, start, length + 0.05, [&](double t, std::size_t i) {
        // At brightness 1 the cutoff starts at 120 + 2200 + 500 = 2820 Hz and settles toward 620
        // Hz.
        if (i % 8 == 0) filter.tune(120.0 + brightness * (2200.0 * std::exp(-t / 0.08) + 500.0), 1.3);
        const float raw = 0.5f * (a.next(frequency) + b.next(detuned));
        // A sine one octave below is added after the filter.
        const float tone = filter.process(raw).low + 0.6f * sub.next(frequency * 0.5);
        const float v = std::tanh(1.3f * tone) * gain * gate(t, 0.003, length, 0.04);
        return Pair{v, v};
    });
}

void pad(Track& track, double start, double length, int note, float gain, float brightness,
         double attack) {
    const double frequency = noteFrequency(note);
    // Cents per saw: the left side spreads from -11 to +6 and the right from -6 to +11.
    constexpr double detune[2][3] = {{-11.0, -3.0, 6.0}, {-6.0, 3.0, 11.0}};
    // Each side starts its saws at their own phases so the two sides never cancel.
    Saw saws[2][3] = {{{0.1}, {0.45}, {0.8}}, {{0.3}, {0.65}, {0.95}}};
    double frequencies[2][3];
    for (int side = 0; side < 2; ++side)
        for (int v = 0; v < 3; ++v) frequencies[side][v] = frequency * cents(detune[side][v]);
    Filter filters[2];
    // The voice runs `length` plus this release, over which the gate falls to silence.
    const double release = 1.2;
    render(track, start, length + release, [&](double t, std::size_t i) {
        if (i % 32 == 0) {
            // A ±15% cutoff swing at 0.13 Hz; the note number offsets its phase, so different
            // notes swing out of step.
            const double wobble = 1.0 + 0.15 * std::sin(2.0 * pi * 0.13 * t + note);
            for (auto& f : filters) f.tune((350.0 + 2600.0 * brightness) * wobble, 0.8);
        }
        float out[2];
        for (int side = 0; side < 2; ++side) {
            float sum = 0.0f;
            for (int v = 0; v < 3; ++v) sum += saws[side][v].next(frequencies[side][v]);
            // The sum of three saws is divided by 3 to stay near ±1 before filtering.
            out[side] = filters[side].process(sum / 3.0f).low;
        }
        const float amp = gain * gate(t, attack, length, release);
        return Pair{out[0] * amp, out[1] * amp};
    });
}

void pluck(Track& track, double start, int note, float gain, float pan, float brightness) {
    const double frequency = noteFrequency(note);
    Square body;
    Saw edge;
    Filter filter;
    // Pan gains are computed once and scaled by gain.
    const float l = panLeft(pan) * gain, r = panRight(pan) * gain;
    render(track, start, 0.9, [&](double t, std::size_t i) {
        // Cutoff drops from 300 + 5000·brightness Hz toward 300 Hz over about 70 ms.
        if (i % 8 == 0) filter.tune(300.0 + brightness * 5000.0 * std::exp(-t / 0.07), 1.5);
        // The edge saw plays an octave above the square body.
        const float raw = 0.7f * body.next(frequency) + 0.3f * edge.next(frequency * 2.0);
        // No gate is used: the 0.16 s decay and the fixed 0.9 s render end the note.
        const float v = filter.process(raw).low * float(std::exp(-t / 0.16) * std::min(1.0, t / 0.002));
        return Pair{v * l, v * r};
    });
}

void lead(Track& track, double start, double length, int note, float gain) {
    const double frequency = noteFrequency(note), detune = cents(5.0);
    Saw saw;
    Square square;
    Sine vibrato;
    Filter filter;
    render(track, start, length + 0.15, [&](double t, std::size_t i) {
        if (i % 8 == 0) filter.tune(1600.0 + 3000.0 * std::exp(-t / 0.15), 1.1);
        // Vibrato creeps in once the note has settled.
        const double depth = 0.006 * std::clamp((t - 0.2) / 0.3, 0.0, 1.0);
        const double f = frequency * (1.0 + depth * vibrato.next(5.5));
        // The square sits 5 cents above the saw.
        const float raw = 0.55f * saw.next(f) + 0.45f * square.next(f * detune);
        // The gate times a 0.2 s fall from 1 to 0.75, so the note's start stands out over its
        // hold.
        const float envelope = gate(t, 0.008, length, 0.12) * (0.75f + 0.25f * float(std::exp(-t / 0.2)));
        const float v = filter.process(raw).low * gain * envelope;
        return Pair{v, v};
    });
}

}  // namespace music
