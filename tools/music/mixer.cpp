/*
 * Turns the score's six buses into the finished interleaved stereo track. For each frame, a
 * kick-driven duck envelope lowers bass, pads and arp, and the dry buses are summed. Arp and lead
 * also feed a ping-pong echo, while a low-cut mono send, which includes the echo, feeds two
 * reverbs, one per side. After that loop the whole buffer gets a DC blocker per side, a look-ahead
 * limiter gain and an end fade before interleaving. The filters and delay lines keep state between
 * calls, so each instance serves one stream and must see frames in order.
 */
#include "tools/music/mixer.h"

#include <algorithm>
#include <cmath>

#include "tools/music/music.h"

namespace music {
namespace {

constexpr float masterGain = 0.45f;
constexpr float ceiling = 0.85f;  // -1.4 dBFS, room for the encoder's overshoot

// How far kick-triggered ducking pulls the level of a bus down (0 none, 1 silence).
constexpr float duckPads = 0.55f, duckBass = 0.35f, duckArp = 0.3f;

// 0 .. 1 per frame: how hard the kick that just struck ducks the rest.
std::vector<float> duckEnvelope(const std::vector<double>& kicks, std::size_t frames) {
    // Overlapping kicks take the larger value rather than the sum, so the envelope stays within
    // 0..1 and a kick in the previous one's tail restarts the dip instead of deepening it.
    std::vector<float> envelope(frames, 0.0f);
    const std::size_t span = std::size_t(0.35 * sampleRate);
    for (double start : kicks) {
        const std::size_t first = frameAt(start);
        for (std::size_t i = 0; i < span && first + i < frames; ++i) {
            const double t = double(i) / sampleRate;
            // Rises linearly over 4 ms (about 176 frames), then decays with a 90 ms time constant.
            // At 90 ms d is about 0.37, so the pads sit near 1 - 0.55 * 0.37 ≈ 0.80. At the 0.35 s
            // cut-off d is about 0.02.
            const float d = float(std::min(1.0, t / 0.004) * std::exp(-t / 0.09));
            envelope[first + i] = std::max(envelope[first + i], d);
        }
    }
    return envelope;
}

class OnePole {
public:
    // At 220 Hz, 2π·220/44100 ≈ 0.0313 gives a ≈ 0.031.
    explicit OnePole(double cutoff) : a(float(1.0 - std::exp(-2.0 * 3.14159265358979 * cutoff / sampleRate))) {}
    // Every call advances the state, high() included, so one instance must filter only one signal.
    float low(float in) { return state += a * (in - state); }
    float high(float in) { return in - low(in); }

private:
    float a, state = 0.0f;
};

// Dotted-eighth echo that bounces between the sides, each repeat a little darker.
class PingPong {
public:
    // Both lines hold seconds × sampleRate frames, truncated: 0.375 s gives 16537 frames.
    explicit PingPong(double seconds) : left(std::size_t(seconds * sampleRate)), right(left.size()) {}
    void process(float in, float& outLeft, float& outRight) {
        // Reads before writing, so each side delays by exactly the buffer length. Input enters
        // only the left line, and what leaves left is fed into right at 0.45. What leaves right
        // returns to left, so repeats alternate sides, each 0.45 of the last and low-passed again
        // at 3 kHz.
        outLeft = left[position];
        outRight = right[position];
        left[position] = in + feedback * darkLeft.low(outRight);
        right[position] = feedback * darkRight.low(outLeft);
        position = (position + 1) % left.size();
    }

private:
    static constexpr float feedback = 0.45f;
    std::vector<float> left, right;
    OnePole darkLeft{3000.0}, darkRight{3000.0};
    std::size_t position = 0;
};

class Comb {
public:
    explicit Comb(std::size_t length) : buffer(length) {}
    float process(float in) {
        const float out = buffer[position];
        // The one-pole low-pass in the feedback path takes more treble off on every trip round the
        // loop, so the tail darkens as it decays. With feedback below 1, each pass is quieter than
        // the last.
        damped = out * (1.0f - damping) + damped * damping;
        buffer[position] = in + damped * feedback;
        position = (position + 1) % buffer.size();
        return out;
    }

private:
    static constexpr float feedback = 0.83f, damping = 0.3f;
    std::vector<float> buffer;
    float damped = 0.0f;
    std::size_t position = 0;
};

class Allpass {
public:
    explicit Allpass(std::size_t length) : buffer(length) {}
    float process(float in) {
        const float delayed = buffer[position];
        buffer[position] = in + delayed * 0.5f;
        position = (position + 1) % buffer.size();
        // Returns the delayed sample minus the input, with 0.5 fed back, smearing the comb echoes
        // into a denser tail.
        return delayed - in;
    }

private:
    std::vector<float> buffer;
    std::size_t position = 0;
};

// Parallel damped combs into a chain of allpasses; the right side's delays are a little longer,
// which makes the tail wide.
class Reverb {
public:
    explicit Reverb(std::size_t spread) {
        // Spread lengthens every delay of one channel; the mixer gives the right reverb 23 extra
        // frames, about 0.5 ms.
        for (std::size_t length : {1103, 1201, 1279, 1361, 1427, 1499, 1567, 1627}) combs.emplace_back(length + spread);
        for (std::size_t length : {557, 443, 347, 229}) allpasses.emplace_back(length + spread);
    }
    float process(float in) {
        float sum = 0.0f;
        for (Comb& comb : combs) sum += comb.process(in);
        for (Allpass& allpass : allpasses) sum = allpass.process(sum);
        return sum;
    }

private:
    std::vector<Comb> combs;
    std::vector<Allpass> allpasses;
};

// Gain that keeps every frame at or under the ceiling: it reaches each peak's gain over a few
// milliseconds before the peak and recovers slowly after it, so nothing is clipped hard.
std::vector<float> limiterGain(const std::vector<float>& left, const std::vector<float>& right) {
    const std::size_t frames = left.size();
    std::vector<float> gain(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const float peak = std::max(std::fabs(left[i]), std::fabs(right[i]));
        // A peak of 1.7 needs 0.85 / 1.7 = 0.5; frames already under the ceiling get 1.
        gain[i] = peak > ceiling ? ceiling / peak : 1.0f;
    }
    // Attack allows 1/220.5 ≈ 0.0045 of gain change per frame, a full swing in 5 ms; release
    // allows 1/11025 per frame, a full swing in a quarter second.
    const float attack = 1.0f / (0.005f * sampleRate), release = 1.0f / (0.25f * sampleRate);
    // The backward pass starts the gain falling before a peak. For the 0.5 target above, 88 frames
    // earlier the gain is at most 0.5 + 88/220.5 ≈ 0.9. Both passes only lower values, so no frame
    // ends above its own target and the ceiling holds.
    for (std::size_t i = frames - 1; i-- > 0;) gain[i] = std::min(gain[i], gain[i + 1] + attack);
    for (std::size_t i = 1; i < frames; ++i) gain[i] = std::min(gain[i], gain[i - 1] + release);
    return gain;
}

}  // namespace

std::vector<float> mixDown(const Buses& buses) {
    const std::size_t frames = buses.drums.left.size();
    const std::vector<float> duck = duckEnvelope(buses.kicks, frames);
    PingPong echo(0.375);
    Reverb roomLeft(0), roomRight(23);
    OnePole sendLowCut(220.0);
    std::vector<float> left(frames), right(frames);
    float echoLeft = 0.0f, echoRight = 0.0f;
    for (std::size_t i = 0; i < frames; ++i) {
        const float d = duck[i];
        // At full duck (d = 1) pads drop to 0.45, bass to 0.65 and arp to 0.7; drums, lead and
        // effects are never ducked.
        const float pads = 1.0f - duckPads * d, bass = 1.0f - duckBass * d, arp = 1.0f - duckArp * d;
        float l = buses.drums.left[i] + buses.bass.left[i] * bass + buses.pads.left[i] * pads +
                  buses.arp.left[i] * arp + buses.lead.left[i] + buses.effects.left[i];
        float r = buses.drums.right[i] + buses.bass.right[i] * bass + buses.pads.right[i] * pads +
                  buses.arp.right[i] * arp + buses.lead.right[i] + buses.effects.right[i];
        const auto mono = [&](const Track& t) { return 0.5f * (t.left[i] + t.right[i]); };

        // The echo writes its outputs into echoLeft and echoRight, which this same frame then
        // uses.
        echo.process(0.35f * mono(buses.arp) * arp + 0.3f * mono(buses.lead), echoLeft, echoRight);
        // The mono send is high-passed at 220 Hz so the room builds no low end, and it carries the
        // echo so the repeats are reverberated too.
        const float send = sendLowCut.high(0.3f * mono(buses.pads) * pads + 0.25f * mono(buses.arp) +
                                           0.25f * mono(buses.lead) + 0.06f * mono(buses.drums) +
                                           0.2f * mono(buses.effects) + 0.15f * (echoLeft + echoRight));
        l += echoLeft + 0.12f * roomLeft.process(send);
        r += echoRight + 0.12f * roomRight.process(send);
        left[i] = l * masterGain;
        right[i] = r * masterGain;
    }

    // Remove any DC the saturated voices left behind.
    for (std::vector<float>* side : {&left, &right}) {
        float previousIn = 0.0f, previousOut = 0.0f;
        for (float& v : *side) {
            // y = x − x_prev + 0.9995·y_prev. The pole at 0.9995 puts the corner near
            // 0.0005·44100/2π ≈ 3.5 Hz.
            const float out = v - previousIn + 0.9995f * previousOut;
            previousIn = v;
            previousOut = out;
            v = out;
        }
    }

    // Measured after the DC blocker, on the samples that are actually written.
    const std::vector<float> gain = limiterGain(left, right);
    // A short fade over the last quarter second so the file does not end on a click.
    const std::size_t fadeStart = frames - std::size_t(0.25 * sampleRate);
    std::vector<float> interleaved(frames * channelCount);
    for (std::size_t i = 0; i < frames; ++i) {
        // A linear ramp over the last 11025 frames, from 1 at fadeStart down to 1/11025 on the
        // final frame.
        const float fade = i < fadeStart ? 1.0f : float(frames - i) / float(frames - fadeStart);
        interleaved[2 * i] = left[i] * gain[i] * fade;
        interleaved[2 * i + 1] = right[i] * gain[i] * fade;
    }
    return interleaved;
}

}  // namespace music
