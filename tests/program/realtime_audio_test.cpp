// The program's music heard in real time, as on a user's desktop: through a PulseAudio server
// whose null sink plays at the pace of a sound card, while other programs keep every core busy.
// SDL's disk driver waits for the program, so only a real-time output shows a late buffer.

#include "tests/support/child_program.h"
#include "tests/support/heard_music.h"
#include "tests/support/pulse_server.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

namespace {

const char* const program = VORTIQ_BINARY_DIR "/app/vortiq";
const char* const showFolder = VORTIQ_BINARY_DIR "/show";
constexpr int rate = 44100;
// The output buffer the program asks for: how late the music may be after a stall of the whole
// machine, at most.
constexpr double bufferSeconds = 8192.0 / rate;

TEST(RealtimeAudioTest, AWholeShowOnABusyMachineHasNoGapAndKeepsToTheShowsClock) {
    ASSERT_EQ(access((std::string(showFolder) + "/vortiq.ogg").c_str(), R_OK), 0) << "the show has not been built";
    const std::vector<float> music = decodeStereo(std::string(showFolder) + "/vortiq.ogg");
    ASSERT_FALSE(music.empty());
    PrivatePulseServer pulse;
    ASSERT_EQ(pulse.problem(), "");
    const std::string recording = pulse.workFolder() + "/heard.raw";
    ASSERT_TRUE(pulse.startRecording(recording));
    {
        CpuHog hog;
        ChildProgram vortiq({program}, showFolder,
                            {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=pulseaudio", "PULSE_SERVER=" + pulse.address()},
                            pulse.workFolder() + "/program.log", pulse.workFolder() + "/program.log");
        EXPECT_EQ(vortiq.waitForExit(200.0), 0);
    }
    pulse.stopRecording();

    const HeardMusic heard = analyseHeardMusic(readRawStereo(recording), music, rate);
    std::printf("native program, both cores busy: %s\n", describe(heard).c_str());
    expectWholeShowHeardInRealTime(heard, bufferSeconds);
}

// The program stopped outright for a moment, as when the whole machine stalls: the device plays
// silence meanwhile, and then the music takes up where the show's clock is, not where it stopped.
TEST(RealtimeAudioTest, AfterAStallTheMusicReturnsToTheShowsClock) {
    const std::vector<float> music = decodeStereo(std::string(showFolder) + "/vortiq.ogg");
    ASSERT_FALSE(music.empty()) << "the show has not been built";
    PrivatePulseServer pulse;
    ASSERT_EQ(pulse.problem(), "");
    const std::string recording = pulse.workFolder() + "/heard.raw";
    ASSERT_TRUE(pulse.startRecording(recording));
    constexpr double stallSeconds = 0.6;
    {
        ChildProgram vortiq({program}, showFolder,
                            {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=pulseaudio", "PULSE_SERVER=" + pulse.address()},
                            pulse.workFolder() + "/program.log", pulse.workFolder() + "/program.log");
        std::this_thread::sleep_for(std::chrono::seconds(8));
        vortiq.sendSignal(SIGSTOP);
        std::this_thread::sleep_for(std::chrono::duration<double>(stallSeconds));
        vortiq.sendSignal(SIGCONT);
        std::this_thread::sleep_for(std::chrono::seconds(8));
    }  // ended here, half way through the show
    pulse.stopRecording();

    const HeardMusic heard = analyseHeardMusic(readRawStereo(recording), music, rate, 0.3, 1.0);
    std::printf("native program stopped for %.1f s: %s\n", stallSeconds, describe(heard).c_str());
    ASSERT_EQ(heard.problem, "");
    ASSERT_GE(heard.longestGapSeconds, stallSeconds / 2) << "the stall was not heard: the test shows nothing";
    // Within a buffer of the stall's end the music may still go on from before it; from a second
    // after, every window must be the music at the show's time.
    // And there it stays: a music that goes on skipping a little at a time clicks at every skip.
    const double stallEnd = heard.longestGapStartSeconds + heard.longestGapSeconds;
    int checked = 0;
    double earliest = bufferSeconds, latest = -bufferSeconds;
    for (const AlignedWindow& window : heard.windows) {
        if (window.musicSeconds < stallEnd + 1.0) continue;
        ++checked;
        EXPECT_GE(window.correlation, 0.8) << "at " << window.musicSeconds << " s the recording is not the music";
        EXPECT_LE(std::fabs(window.offsetSeconds), bufferSeconds) << "at " << window.musicSeconds << " s";
        earliest = std::min(earliest, window.offsetSeconds);
        latest = std::max(latest, window.offsetSeconds);
    }
    EXPECT_GE(checked, 4);
    EXPECT_LE(latest - earliest, 0.0015) << "the music kept skipping after the stall";
    EXPECT_LE(heard.largestDriftSeconds, bufferSeconds) << "the music stayed behind the show's clock";
}

}  // namespace
