// The Windows program's music heard in real time under Wine: Wine's own audio output plays into a
// private PulseAudio server's null sink, which keeps the pace of a sound card, while other
// programs keep every core busy.

#include "tests/support/heard_music.h"
#include "tests/support/pulse_server.h"
#include "tests/windows/windows_program.h"
#include "tests/windows/wine_session.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int rate = 44100;
// The output buffer the program asks for: how late the music may be after a stall of the whole
// machine, at most.
constexpr double bufferSeconds = 8192.0 / rate;
// The music starts once the output is open, a little after the show's clock; it is heard to the
// end of the show (94 s), when the program ends.
constexpr double leastHeardSeconds = 92.0;

TEST(WineRealtimeAudioTest, AWholeShowOnABusyMachineHasNoGapAndKeepsToTheShowsClock) {
    ASSERT_FALSE(sessionValue("WINEPREFIX").empty()) << "no Wine session (wine_session_start makes it)";
    UnpackedZip zip;
    ASSERT_EQ(zip.problem, "");
    const std::vector<float> music = decodeStereo(zip.programFolder + "/vortiq.ogg");
    ASSERT_FALSE(music.empty());
    PrivatePulseServer pulse;
    ASSERT_EQ(pulse.problem(), "");
    const std::string recording = pulse.workFolder() + "/heard.raw";
    ASSERT_TRUE(pulse.startRecording(recording));
    {
        CpuHog hog;
        // SDL's usual output on Windows; Wine hands it to the PulseAudio server named here.
        EXPECT_EQ(runUnderWine({zip.exe()}, zip.programFolder,
                               {"SDL_AUDIODRIVER=wasapi", "PULSE_SERVER=" + pulse.address()}, 240.0),
                  0);
    }
    pulse.stopRecording();

    const HeardMusic heard = analyseHeardMusic(readRawStereo(recording), music, rate);
    std::printf("Windows program under Wine, both cores busy: %s\n", describe(heard).c_str());
    ASSERT_EQ(heard.problem, "");
    EXPECT_GT(heard.heardSeconds, leastHeardSeconds) << "the music did not play through the show";
    EXPECT_EQ(heard.gaps, 0) << "the music broke up; the longest gap was " << heard.longestGapSeconds << " s";
    EXPECT_EQ(heard.unaligned, 0) << "stretches of the recording are not the music at its place";
    EXPECT_LE(heard.largestDriftSeconds, bufferSeconds) << "the music left the show's clock";
}

}  // namespace
