// The arrangement: 120 BPM in A minor, one bar every 2 s, so the picture's section changes at
// 12, 26, 40, 52, 70 and 84 s fall on bar lines; the set piece at 65 s lands mid-bar as a hit.
#include <algorithm>
#include <array>
#include <vector>

#include "tools/music/instruments.h"
#include "tools/music/mixer.h"
#include "tools/music/music.h"

namespace music {
namespace {

constexpr double beat = 0.5, bar = 2.0, step = 0.125;  // a step is a sixteenth

struct Chord {
    int root;                   // bass note
    std::array<int, 3> voicing;  // pad notes, close voicing around middle C
};

constexpr Chord Am{45, {57, 60, 64}}, F{41, {57, 60, 65}}, C{48, {55, 60, 64}}, G{43, {55, 59, 62}},
    Em{40, {55, 59, 64}}, Dm{38, {57, 62, 65}}, E{40, {56, 59, 64}}, Esus{40, {57, 59, 64}};

struct Change {
    double at;
    Chord chord;
};

// Each chord lasts until the next change.
const std::vector<Change> harmony = {
    {0, Am},  {2, F},   {4, C},   {6, G},   {8, F},   {10, E},                        // opening
    {12, Am}, {14, F},  {16, C},  {18, G},  {20, Am}, {22, F},  {24, G},              // rings
    {26, Am}, {28, F},  {30, C},  {32, G},  {34, Am}, {36, F},  {38, G},              // pillars
    {40, F},  {42, G},  {44, Em}, {46, Am}, {48, Dm}, {50, E},                        // panels
    {52, Am}, {54, F},  {56, C},  {58, G},  {60, Am}, {62, F},  {64, G},              // greetings
    {65, Esus}, {67.5, E},                                                            // set piece
    {70, Am}, {72, F},  {74, C},  {76, G},  {78, Am}, {80, F},  {82, G},              // vortex
    {84, Am}, {86, F},  {88, C},  {90, G},  {92, Am}, {94, Am},                       // finale, last hit
};

const Chord& chordAt(double t) {
    const Change* current = &harmony.front();
    for (const Change& change : harmony)
        if (change.at <= t) current = &change;
    return current->chord;
}

enum class Hats { none, offbeats, sixteenths, sixteenthsOpen };
enum class Backbeat { none, snare, snareClap };
enum class BassLine { none, offbeats, rolling };
enum class Arp { none, bells, eighths, sixteenths };
enum class Lead { none, theme, themeOctaves };

// How one stretch of the show is played.
struct Stretch {
    double start, end;
    float padGain, padBrightness;
    double padAttack;
    bool kick;
    Hats hats;
    Backbeat backbeat;
    BassLine bassLine;
    float bassBrightness;
    Arp arp;
    float arpGain, arpBrightness;
    Lead lead;
};

const std::vector<Stretch> stretches = {
    // opening: pads alone with a few bell notes
    {0, 12, 0.48f, 0.25f, 1.5, false, Hats::none, Backbeat::none, BassLine::none, 0, Arp::bells, 0.75f, 0.3f, Lead::none},
    // rings: the beat comes in
    {12, 26, 0.33f, 0.40f, 0.4, true, Hats::offbeats, Backbeat::snare, BassLine::none, 0, Arp::eighths, 0.55f, 0.45f, Lead::none},
    // pillars: bass line, busier hats
    {26, 40, 0.30f, 0.50f, 0.4, true, Hats::sixteenths, Backbeat::snareClap, BassLine::offbeats, 0.5f, Arp::sixteenths, 0.45f, 0.5f, Lead::none},
    // panels: the kick drops out, the arp takes the front
    {40, 48, 0.38f, 0.70f, 0.4, false, Hats::offbeats, Backbeat::none, BassLine::offbeats, 0.15f, Arp::sixteenths, 0.65f, 0.85f, Lead::none},
    // panels: the kick comes back and builds
    {48, 52, 0.33f, 0.60f, 0.4, true, Hats::sixteenths, Backbeat::snare, BassLine::offbeats, 0.35f, Arp::sixteenths, 0.55f, 0.8f, Lead::none},
    // greetings: the theme
    {52, 65, 0.28f, 0.50f, 0.3, true, Hats::sixteenths, Backbeat::snareClap, BassLine::offbeats, 0.6f, Arp::sixteenths, 0.33f, 0.5f, Lead::theme},
    // set piece: a held chord and a riser while the camera stands still
    {65, 70, 0.42f, 0.90f, 0.02, false, Hats::none, Backbeat::none, BassLine::none, 0, Arp::none, 0, 0, Lead::none},
    // vortex: everything, the theme in octaves
    {70, 84, 0.30f, 0.80f, 0.3, true, Hats::sixteenthsOpen, Backbeat::snareClap, BassLine::rolling, 0.8f, Arp::sixteenths, 0.40f, 0.8f, Lead::themeOctaves},
    // finale: the theme once more over the full groove
    {84, 94, 0.33f, 0.60f, 0.3, true, Hats::sixteenths, Backbeat::snareClap, BassLine::offbeats, 0.6f, Arp::bells, 0.6f, 0.6f, Lead::theme},
    // the last chord rings out after the picture has gone
    {94, showSeconds, 0.38f, 0.50f, 0.01, false, Hats::none, Backbeat::none, BassLine::none, 0, Arp::none, 0, 0, Lead::none},
};

// The main theme, sixteenth steps within its bars; its chords are Am F C G Am F G.
struct ThemeNote {
    int bar, step, length, note;
};
const std::vector<ThemeNote> theme = {
    {0, 0, 6, 76}, {0, 6, 2, 74}, {0, 8, 4, 72}, {0, 12, 4, 76},   // Am
    {1, 0, 6, 77}, {1, 6, 2, 76}, {1, 8, 4, 72}, {1, 12, 4, 69},   // F
    {2, 0, 6, 79}, {2, 6, 2, 77}, {2, 8, 4, 76}, {2, 12, 4, 72},   // C
    {3, 0, 6, 74}, {3, 6, 2, 71}, {3, 8, 4, 74}, {3, 12, 4, 79},   // G
    {4, 0, 6, 81}, {4, 6, 2, 79}, {4, 8, 4, 76}, {4, 12, 4, 72},   // Am
    {5, 0, 4, 77}, {5, 4, 4, 81}, {5, 8, 8, 84},                   // F
    {6, 0, 6, 83}, {6, 6, 2, 81}, {6, 8, 4, 79}, {6, 12, 4, 74},   // G
};

// Every step of a stretch from its start, as times.
template <typename Play>
void eachStep(const Stretch& s, double spacing, Play play) {
    for (int i = 0; s.start + i * spacing < s.end - 1e-9; ++i) play(s.start + i * spacing, i);
}

void playDrums(Buses& buses, const Stretch& s) {
    if (s.kick)
        eachStep(s, beat, [&](double t, int) {
            kick(buses.drums, t, 0.65f);
            buses.kicks.push_back(t);
        });
    if (s.backbeat != Backbeat::none)
        eachStep(s, beat, [&](double t, int i) {
            if (i % 2 == 0) return;
            snare(buses.drums, t, 0.32f);
            if (s.backbeat == Backbeat::snareClap) clap(buses.drums, t, 0.25f);
        });
    if (s.hats == Hats::offbeats)
        eachStep(s, beat, [&](double t, int) { hat(buses.drums, t + beat / 2, 0.35f, false); });
    if (s.hats == Hats::sixteenths || s.hats == Hats::sixteenthsOpen)
        eachStep(s, step, [&](double t, int i) {
            const bool offbeat = i % 4 == 2;
            if (offbeat && s.hats == Hats::sixteenthsOpen) {
                hat(buses.drums, t, 0.26f, true);
                return;
            }
            hat(buses.drums, t, offbeat ? 0.35f : (i % 2 ? 0.14f : 0.22f), false);
        });
}

void playBass(Buses& buses, const Stretch& s) {
    if (s.bassLine == BassLine::offbeats)
        eachStep(s, step, [&](double t, int i) {
            if (i % 4 != 2) return;
            const int root = chordAt(t).root;
            bass(buses.bass, t, 2 * step * 0.9, i % 16 == 14 ? root + 12 : root, 0.7f, s.bassBrightness);
        });
    if (s.bassLine == BassLine::rolling)
        eachStep(s, step, [&](double t, int i) {
            if (i % 4 == 0) return;  // leave the kick its room
            const int root = chordAt(t).root;
            bass(buses.bass, t, step * 0.85, i % 8 == 3 ? root + 12 : root, 0.6f, s.bassBrightness);
        });
}

void playPads(Buses& buses, const Stretch& s) {
    for (std::size_t c = 0; c < harmony.size(); ++c) {
        const double start = harmony[c].at;
        if (start < s.start || start >= s.end) continue;
        const double end = c + 1 < harmony.size() ? harmony[c + 1].at : showSeconds;
        for (int note : harmony[c].chord.voicing)
            pad(buses.pads, start, end - start, note, s.padGain, s.padBrightness, s.padAttack);
    }
}

void playArp(Buses& buses, const Stretch& s) {
    // Up and down through the chord an octave above the pads.
    static constexpr int order[8] = {0, 1, 2, 3, 2, 1, 0, 2};
    const auto toneAt = [](double t, int i) {
        const Chord& chord = chordAt(t);
        const int tones[4] = {chord.voicing[0], chord.voicing[1], chord.voicing[2], chord.voicing[0] + 12};
        return tones[order[i % 8]] + 12;
    };
    const auto play = [&](double t, int i) {
        pluck(buses.arp, t, toneAt(t, i), s.arpGain, i % 2 ? 0.35f : -0.35f, s.arpBrightness);
    };
    if (s.arp == Arp::bells) eachStep(s, beat, [&](double t, int i) { if (i % 4 != 3) play(t, i * 3); });
    if (s.arp == Arp::eighths) eachStep(s, 2 * step, play);
    if (s.arp == Arp::sixteenths) eachStep(s, step, play);
}

void playLead(Buses& buses, const Stretch& s) {
    if (s.lead == Lead::none) return;
    for (const ThemeNote& n : theme) {
        const double start = s.start + n.bar * bar + n.step * step;
        if (start >= s.end) continue;
        const double length = std::min(n.length * step * 0.92, s.end - start);
        lead(buses.lead, start, length, n.note, 0.5f);
        if (s.lead == Lead::themeOctaves) lead(buses.lead, start, length, n.note + 12, 0.2f);
    }
}

// Hits, risers and rolls that mark the section changes.
void playTransitions(Buses& buses) {
    for (double t : {12.0, 26.0, 52.0, 70.0, 78.0, 84.0}) crash(buses.effects, t, 0.3f);
    riser(buses.effects, 8.0, 4.0, 0.22f);
    riser(buses.effects, 48.0, 4.0, 0.3f);
    riser(buses.effects, 82.0, 2.0, 0.2f);

    // The set piece: one big hit, a held chord, a long rise back into the vortex.
    crash(buses.effects, 65.0, 0.4f);
    impact(buses.effects, 65.0, 0.8f);
    kick(buses.drums, 65.0, 0.65f);
    riser(buses.effects, 65.5, 4.5, 0.45f);

    // Snare rolls that tighten towards the downbeat.
    for (double start : {50.0, 68.0}) {
        for (double t = start; t < start + 2.0 - 1e-9;) {
            const double progress = (t - start) / 2.0;
            snare(buses.drums, t, float(0.08 + 0.25 * progress));
            t += progress < 0.5 ? step : step / 2;
        }
    }

    // The last downbeat, heard while the picture fades to black.
    crash(buses.effects, 94.0, 0.35f);
    impact(buses.effects, 94.0, 0.5f);
    kick(buses.drums, 94.0, 0.65f);
}

}  // namespace

std::vector<float> renderShow() {
    Buses buses(frameAt(showSeconds));
    for (const Stretch& s : stretches) {
        playDrums(buses, s);
        playBass(buses, s);
        playPads(buses, s);
        playArp(buses, s);
        playLead(buses, s);
    }
    playTransitions(buses);
    return mixDown(buses);
}

}  // namespace music
