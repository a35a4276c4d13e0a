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
    expectWholeShowHeardInRealTime(heard, bufferSeconds);
}

}  // namespace
