// vortiq-preview on the bundled show, driven by its keys: the picture at every time the keys
// reach is the capture tool's frame for that time, and the music it plays starts at the picture's
// time and follows its jumps.

#include "tests/support/preview_support.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr int width = 384;
constexpr int height = 216;

double differenceFrom(const Picture& seen, const Picture& frame) { return meanDifference(shrunk(seen, 8), shrunk(frame, 8)); }

long long frameOf(double seconds) { return std::llround(seconds * 60.0); }

// The first frame from `at` on where the recording stops following the music from `musicFrame`.
size_t departure(const std::vector<float>& recording, size_t at, const std::vector<float>& music, long long musicFrame) {
    size_t frame = at;
    while ((frame + 1) * 2 <= recording.size() && static_cast<size_t>(musicFrame) * 2 + 2 <= music.size() &&
           std::fabs(recording[frame * 2] - music[static_cast<size_t>(musicFrame) * 2]) < 1e-4f) {
        ++frame;
        ++musicFrame;
    }
    return frame;
}

class PreviewTest : public BundledShowPreviewTest {};

}  // namespace

TEST_F(PreviewTest, KeysReachTheCaptureToolsFramesAndTheMusicFollowsThePicture) {
    const std::string recording = (work / "sound.raw").string();
    PreviewSession preview(showFolder, {"--paused", "--at", "60", "--size", std::to_string(width) + "x" + std::to_string(height)},
                           recording);
    ASSERT_TRUE(preview.started()) << "no preview window";
    ASSERT_TRUE(preview.waitForTitle("01:00.000 paused")) << preview.title().text;

    // Times reached by jumps and frame steps, in and around the camera's pause (65 to 70 s), where
    // the picture depends on the whole path of the show's frames before it.
    std::vector<Seen> seen;
    auto look = [&](double time) { ASSERT_TRUE(preview.lookPaused(time, 0.1, seen)); };
    ASSERT_TRUE(preview.walkIntoTheCameraPause(0.1, seen));
    preview.press(XK_comma);
    look(67.0 + 2.0 / 60.0);
    preview.press(XK_Prior);
    ASSERT_TRUE(preview.waitForTitle(clockText(57.0 + 2.0 / 60.0) + " paused"));
    preview.press(XK_Next);
    preview.press(XK_Left);
    look(66.0 + 2.0 / 60.0);

    // Played from there, jumped on by a second while playing, paused: two stretches of music.
    const double firstStart = 66.0 + 2.0 / 60.0;
    preview.press(XK_space);
    ASSERT_TRUE(preview.waitForTime(66.6));
    preview.press(XK_Right);
    ASSERT_TRUE(preview.waitForTime(67.9));
    preview.press(XK_space);
    ASSERT_TRUE(preview.waitForTitle("paused"));
    // Stopped at a time the keys did not choose: the nearest frame is the capture tool's.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double stopped = preview.title().time;
    ASSERT_TRUE(preview.title().paused);
    seen.push_back({stopped, preview.picture()});

    // Ten seconds back from the nearest frame. The title gives the stopped time to the millisecond:
    // where that lies within half a millisecond of the middle of two frames, either can be nearest.
    preview.press(XK_Prior);
    const double earlier = std::round((stopped - 10.0005) * 60.0) / 60.0;
    const double later = std::round((stopped - 9.9995) * 60.0) / 60.0;
    ASSERT_TRUE(preview.waitForAnyTitle({clockText(earlier) + " paused", clockText(later) + " paused"}))
        << "stopped at " << clockText(stopped) << ", the title is " << preview.title().text;
    const double secondStart = preview.title().text.find(clockText(earlier)) != std::string::npos ? earlier : later;
    preview.press(XK_space);
    ASSERT_TRUE(preview.waitForTime(secondStart + 0.5));
    preview.press(XK_space);
    ASSERT_TRUE(preview.waitForTitle("paused"));

    // A loop from 66 to 67 s, played from its end: the clock stays inside it.
    preview.press(XK_Home);
    ASSERT_TRUE(preview.waitForTitle("00:00.000 paused"));
    preview.press(XK_End);
    ASSERT_TRUE(preview.waitForTitle("01:30.000 paused"));
    preview.press(XK_Right, 2);
    look(92.0);
    preview.press(XK_Prior, 3);
    preview.press(XK_Right, 4);
    ASSERT_TRUE(preview.waitForTitle("01:06.000 paused"));
    preview.press(XK_bracketleft);
    preview.press(XK_Right);
    ASSERT_TRUE(preview.waitForTitle("01:07.000 paused"));
    preview.press(XK_bracketright);
    preview.press(XK_l);
    ASSERT_TRUE(preview.waitForTitle("loop 01:06.000-01:07.000"));
    preview.press(XK_space);
    ASSERT_TRUE(preview.waitForTitle("playing"));
    double earliest = 100.0, latest = 0.0;
    bool wrapped = false;
    double previous = 0.0;
    for (int i = 0; i < 150; ++i) {
        const PreviewTitle now = preview.title();
        earliest = std::min(earliest, now.time);
        latest = std::max(latest, now.time);
        wrapped = wrapped || now.time < previous;
        previous = now.time;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    preview.press(XK_space);
    ASSERT_TRUE(preview.waitForTitle("paused"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double inLoop = preview.title().time;
    seen.push_back({inLoop, preview.picture()});
    EXPECT_GE(earliest, 66.0);
    EXPECT_LE(latest, 67.0);
    EXPECT_TRUE(wrapped) << "the clock never went back to the loop's start";
    EXPECT_GE(inLoop, 66.0);
    EXPECT_LE(inLoop, 67.0);
    EXPECT_EQ(preview.finish(), 0);

    // The capture tool's frames of the same show at the same size.
    const std::string frames = (work / "frames").string();
    ASSERT_TRUE(captureFrames(showFolder, width, height, 65.9, 68.3, frames));
    const std::string still = (work / "92.png").string();
    ASSERT_TRUE(captureStill(showFolder, width, height, 92.0, still));
    for (const Seen& s : seen) {
        const Picture frame = s.time > 90.0 ? loadPng(still) : captureFrame(frames, frameOf(s.time));
        ASSERT_GT(frame.width, 0) << "no captured frame for " << s.time;
        const double difference = differenceFrom(s.picture, frame);
        std::printf("%.3f s: mean difference from the capture tool's frame %.2f\n", s.time, difference);
        EXPECT_LT(difference, sameFrame) << "at " << clockText(s.time);
        if (s.time < 90.0) {
            // A second away the picture is another: the comparison can tell frames apart.
            const long long other = frameOf(s.time) + (s.time < 67.0 ? 60 : -60);
            const double elsewhere = differenceFrom(s.picture, captureFrame(frames, other));
            std::printf("        and from the frame a second away %.2f\n", elsewhere);
            EXPECT_GT(elsewhere, 2.0 * difference + 1.0) << "at " << clockText(s.time);
        }
    }

    // The music: each stretch starts where the picture was, within one audio buffer, and the jump
    // while playing lands on the frame the picture jumped to.
    const auto [music, sound, starts] = hearPreview(showFolder + "/vortiq.ogg", recording);
    ASSERT_FALSE(music.empty());
    ASSERT_GE(starts.size(), 2u) << "the music did not play twice with a pause between";

    const long long firstFrame = std::llround(firstStart * musicRate);
    const Alignment first = musicHeardFrom(sound, starts[0], music, firstFrame, "first stretch");
    EXPECT_LT(first.error, 1e-4);
    EXPECT_LE(std::llabs(first.frame - firstFrame), deviceBufferFrames);

    const size_t jump = departure(sound, starts[0], music, first.frame);
    const long long before = first.frame + static_cast<long long>(jump - starts[0]);
    const Alignment after = align(sound, jump, music, before + musicRate, musicRate / 4);
    std::printf("jump while playing at music frame %lld: on to %lld (error %.6f)\n", before, after.frame, after.error);
    EXPECT_LT(after.error, 1e-4);
    EXPECT_EQ(after.frame % (musicRate / 60), 0) << "the music jumped to no frame of the picture's";
    // The music is mixed up to a device buffer ahead of the picture's clock: the second it jumped
    // on is measured from wherever in that buffer the key found it.
    EXPECT_NEAR(static_cast<double>(after.frame - before) / musicRate, 1.0,
                static_cast<double>(deviceBufferFrames) / musicRate);

    const long long secondFrame = std::llround(secondStart * musicRate);
    const Alignment second = musicHeardFrom(sound, starts[1], music, secondFrame, "second stretch");
    EXPECT_LT(second.error, 1e-4);
    EXPECT_LE(std::llabs(second.frame - secondFrame), deviceBufferFrames);
}

TEST(PreviewCommandLine, AnswersHelpAndVersionAndRefusesBadArgumentsAndFoldersWithoutAShow) {
    const std::string preview = VORTIQ_BINARY_DIR "/preview/vortiq-preview";
    const fs::path empty = fs::temp_directory_path() / ("vortiq-preview-empty-" + std::to_string(getpid()));
    fs::create_directories(empty);
    struct Case {
        std::string arguments;
        int exitCode;
        std::string output;  // the start of what it prints
    };
    for (const Case& c : std::vector<Case>{
             {"--version", 0, "vortiq-preview " VORTIQ_VERSION "\n"},
             {"--help", 0, "Usage: vortiq-preview [options] [DIR]\n"},
             {"--at 95", 2, "vortiq-preview: --at 95: give a time in seconds from 0 to 94\n"},
             {"--at", 2, "vortiq-preview: --at needs a value (see --help)\n"},
             {"--size 10x10", 2, "vortiq-preview: --size 10x10: give WxH, each from 16 to 8192 pixels\n"},
             {"--loop", 2, "vortiq-preview: unknown option --loop (see --help)\n"},
             {"one two", 2, "vortiq-preview: unexpected argument two: give one show folder (see --help)\n"},
             {"'" + empty.string() + "'", 2, "vortiq-preview: no scene.fbx in " + empty.string() + "\n"},
             {"'" + (empty / "missing").string() + "'", 2, "vortiq-preview: cannot enter the show folder "},
         }) {
        SCOPED_TRACE(c.arguments);
        const std::string command = "SDL_VIDEODRIVER=offscreen '" + preview + "' " + c.arguments + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        const int status = pclose(pipe);
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
        EXPECT_EQ(output.rfind(c.output, 0), 0u) << output;
    }
    fs::remove_all(empty);
}
