// The rules that keep the music in real time, each with its reason: read this file to change how
// far the decoder keeps ahead, how long the device's buffer is, or when late music is skipped.
//
// The music must keep real time on a busy machine, where the show's own drawing and every other
// program compete for the cores. So the device callback never waits: it takes no lock of ours,
// allocates nothing and reads the rings without locking (frame_ring.h); the decoder runs at raised
// priority and the device is asked for a buffer long enough to ride out a busy moment. If the
// device still falls behind (the whole machine stalled), the music takes up again where the show's
// clock is rather than staying late for the rest of the show (keepToClock).
#pragma once

#include "platform/audio/music_stream.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace audio {

// About 186 ms: the longest the device's thread may be kept from running without a gap (longer than
// a busy frame of the show drawn in software on a loaded machine), and about how late a volume
// change is heard.
constexpr Uint16 deviceBufferFrames = 8192;
// Music more than a buffer behind the show's clock is skipped. A device thread kept waiting for
// less than that may still have had music queued and played no silence (SDL does not tell how much
// the server holds): skipping then would put the music ahead for the rest of the show, which a busy
// machine did, a hundred milliseconds at a time.
constexpr std::int64_t lateLimitFrames = deviceBufferFrames;
// A skip leaves the music half a buffer behind. Left right at the limit, the device's usual
// unevenness after a stall went past it again and again, a millisecond's skip and a click each time;
// and should the device have held more than ever when it stalled, the music ends up at most half a
// buffer ahead.
constexpr std::int64_t lateAfterSkipFrames = deviceBufferFrames / 2;
// About 1.5 s decoded ahead of the mixer: enough to ride out a busy machine starving the decoder
// (the show's own rendering keeps every core busy).
constexpr std::size_t aheadFrames = 65536;
// How long starting to play may wait for that lead: decoding it takes milliseconds, but a decoder
// that is stuck must not hold the program.
constexpr std::chrono::milliseconds leadWaitLimit{1000};
// The device callback never wakes the decoder (that would mean taking a lock); a decoder with a
// full ring looks again this often, a small fraction of the ring's length.
constexpr std::chrono::milliseconds topUpInterval{20};

// Decoder thread, as it starts: a late decoder would starve the device, so it goes as high as SDL
// lets a thread go short of the device's own.
inline void raiseDecoderPriority() { SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH); }

// Whether a device of SDL's `driver` plays in real time: SDL's disk and dummy outputs hand each
// buffer on and then sleep, running only as fast as the machine lets them, and what they record
// must be the whole music; a real output's listener must hear it at the show's time.
inline bool playsInRealTime(const std::string& driver) { return driver != "disk" && driver != "dummy"; }

// Device thread, before mixing a buffer of a device that plays in real time.
//
// The device fell behind the show: it played nothing for a while (the whole machine stalled) and
// would now go on where it stopped, late for the rest of the show. The music takes up where the
// clock is instead, so that picture and sound stay together.
//
// The lag, how far the clock is past what the device has taken, includes what the device holds
// queued and how soon it began to play, neither of which SDL tells. Its least value over the show
// is the device keeping time with the most queued; the device asks for buffers as its queue runs
// down, so a lag far above that least value is time it played silence.
inline void keepToClock(MusicStream& stream, int rate, Clock::time_point now) {
    if (!stream.clockStarted) {  // the first buffer: nothing queued or heard yet
        stream.clockStarted = true;
        stream.clockStart = now;
        return;
    }
    const double elapsed = std::chrono::duration<double>(now - stream.clockStart).count();
    const std::int64_t lag = static_cast<std::int64_t>(elapsed * rate) - static_cast<std::int64_t>(stream.position());
    stream.leastLag = std::min(stream.leastLag, lag);
    const std::int64_t late = lag - stream.leastLag;
    if (late > lateLimitFrames) stream.skip(static_cast<std::uint64_t>(late - lateAfterSkipFrames));
}

// While the device callback is kept out (DeviceLock), as a stream is given to the mixer: its clock
// starts again with the device's next buffer, as a pause is not time the device fell behind.
inline void restartClock(MusicStream& stream) {
    stream.clockStarted = false;
    stream.leastLag = std::numeric_limits<std::int64_t>::max();
}

}  // namespace audio
