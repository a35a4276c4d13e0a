// vortiq-preview's timeline by mouse, on an X server of the test's own: a click on the strip shows
// the capture tool's frame for its time, the wheel steps frames while paused, a drag holds the
// picture under the pointer and the music picks up where it is let go, and the strip draws the
// music's loudness, following the music when it is saved over.

#include "tests/support/box_show.h"
#include "tests/support/preview_files.h"
#include "tests/support/preview_support.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Four pixels a second across the 94 s of the show: column 4t is t seconds.
constexpr int width = 376;
constexpr int height = 212;
constexpr int stripTop = height - 40;  // the strip along the bottom edge
constexpr int onStrip = height - 20;

int columnOf(double seconds) { return static_cast<int>(std::lround(seconds * width / 94.0)); }
const std::string size = std::to_string(width) + "x" + std::to_string(height);

class PreviewTimelineTest : public BundledShowPreviewTest {};

// How many pixels of each column of the strip are drawn in the loudness's colour.
std::vector<int> loudnessColumns(const Picture& picture) {
    std::vector<int> counts(static_cast<size_t>(picture.width), 0);
    for (int y = stripTop; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = &picture.rgb[static_cast<size_t>((y * picture.width + x) * 3)];
            if (std::abs(p[0] - 89) <= 3 && std::abs(p[1] - 191) <= 3 && p[2] >= 252) ++counts[static_cast<size_t>(x)];
        }
    }
    return counts;
}

// The columns of the strip from `from` to `to` seconds, within them.
std::vector<int> columnsWithin(const std::vector<int>& counts, double from, double to) {
    return {counts.begin() + columnOf(from) + 1, counts.begin() + columnOf(to)};
}

}  // namespace

TEST_F(PreviewTimelineTest, ClicksOnTheStripAndTheWheelReachTheCaptureToolsFrames) {
    PreviewSession preview(showFolder, {"--paused", "--at", "80", "--size", size}, (work / "sound.raw").string());
    ASSERT_TRUE(preview.started()) << "no preview window";
    ASSERT_TRUE(preview.waitForTitle("01:20.000 paused")) << preview.title().text;
    preview.press(XK_Tab);

    std::vector<Seen> seen;
    // With the overlay hidden, the window holds the frame alone.
    auto look = [&](double time) { ASSERT_TRUE(preview.lookPaused(time, 0.15, seen, true)); };
    // 70 % of the strip, back from 80 s into the camera's pause, where the picture depends on the
    // whole path before it; then the wheel, away and towards.
    preview.click(columnOf(65.75), onStrip);
    look(65.75);
    preview.turnWheel(width / 2, height / 3, 3);
    look(65.8);
    preview.turnWheel(width / 3, height / 2, -1);
    look(65.75 + 2.0 / 60.0);
    // A click above the strip, or on it with the overlay hidden, leaves the clock where it is: the
    // wheel's next step goes on from there.
    preview.click(columnOf(20.0), stripTop - 10);
    preview.press(XK_Tab);
    preview.click(columnOf(30.0), onStrip);
    preview.turnWheel(width / 2, height / 3, 1);
    preview.press(XK_Tab);
    look(65.8);
    preview.click(columnOf(67.0), onStrip);
    look(67.0);
    // Running, a click moves the running clock.
    preview.press(XK_space);
    ASSERT_TRUE(preview.waitForTitle("playing"));
    preview.click(columnOf(10.0), onStrip);
    ASSERT_TRUE(preview.waitForAnyTitle({"00:10.", "00:11."})) << preview.title().text;
    EXPECT_EQ(preview.finish(), 0);

    const std::string frames = (work / "frames").string();
    ASSERT_TRUE(captureFrames(showFolder, width, height, 64.7, 68.1, frames));
    for (const Seen& s : seen) {
        const Picture frame = captureFrame(frames, std::llround(s.time * 60.0));
        ASSERT_GT(frame.width, 0) << "no captured frame for " << s.time;
        const double difference = meanDifference(shrunk(s.picture, 8), shrunk(frame, 8));
        const Picture away = captureFrame(frames, std::llround(s.time * 60.0) + (s.time < 67.0 ? 60 : -60));
        const double elsewhere = meanDifference(shrunk(s.picture, 8), shrunk(away, 8));
        std::printf("%.3f s: mean difference from the capture tool's frame %.2f, from the frame a second away %.2f\n",
                    s.time, difference, elsewhere);
        EXPECT_LT(difference, sameFrame) << "at " << clockText(s.time);
        EXPECT_GT(elsewhere, 2.0 * difference + 1.0) << "at " << clockText(s.time);
    }
}

TEST_F(PreviewTimelineTest, ADragHoldsThePictureUnderThePointerAndTheMusicPicksUpWhereItIsLetGo) {
    const std::string recording = (work / "sound.raw").string();
    PreviewSession preview(showFolder, {"--at", "10", "--size", size}, recording);
    ASSERT_TRUE(preview.started()) << "no preview window";
    ASSERT_TRUE(preview.waitForTime(10.5)) << preview.title().text;
    preview.press(XK_Tab);

    preview.buttonDown(columnOf(20.0), onStrip);
    ASSERT_TRUE(preview.waitForTitle("00:20.000 playing")) << preview.title().text;
    for (double t = 22.0; t <= 40.0; t += 2.0) preview.pointerTo(columnOf(t), onStrip);
    ASSERT_TRUE(preview.waitForTitle("00:40.000 playing")) << preview.title().text;
    // Held there while playing: the clock waits under the pointer.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_NE(preview.title().text.find("00:40.000 playing"), std::string::npos) << preview.title().text;
    // Beyond the window's right edge the drag still follows, to the show's end, and comes back.
    preview.pointerTo(width + 30, onStrip - 60);
    ASSERT_TRUE(preview.waitForTitle("01:34.000 playing")) << preview.title().text;
    preview.pointerTo(columnOf(60.0), onStrip);
    ASSERT_TRUE(preview.waitForTitle("01:00.000 playing")) << preview.title().text;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    preview.buttonUp();
    ASSERT_TRUE(preview.waitForTime(61.0)) << preview.title().text;
    preview.press(XK_space);
    ASSERT_TRUE(preview.waitForTitle("paused"));
    EXPECT_EQ(preview.finish(), 0);

    // Two stretches of music, silence between them while the pointer held the picture: the second
    // starts at 60 s within a device buffer.
    expectMusicAfterTheDragFrom(showFolder + "/vortiq.ogg", recording, 60.0, 1e-4, "let go at 60 s");
}

TEST_F(PreviewTimelineTest, TheStripDrawsTheMusicsLoudnessAndFollowsTheMusicWhenItIsSavedOver) {
    const fs::path show = work / "show";
    const fs::path scratch = work / "scratch";
    fs::create_directories(scratch);
    ASSERT_TRUE(writeBoxShow(show.string(), {1.0f, 1.0f, 1.0f}));
    const std::string swell = swellBytes(scratch, 0.0, 0.0);
    const std::string gap = swellBytes(scratch, 30.0, 60.0);
    ASSERT_FALSE(swell.empty() || gap.empty()) << "no Ogg Vorbis written";
    writeOver(show / "vortiq.ogg", swell);
    const fs::path log = work / "errors.txt";
    PreviewSession preview(show.string(), {"--paused", "--at", "80", "--size", size}, (work / "sound.raw").string(),
                           log.string());
    ASSERT_TRUE(preview.started()) << "no preview window";
    ASSERT_TRUE(preview.waitForTitle("01:20.000 paused")) << preview.title().text;
    preview.press(XK_Tab);

    // Waits until the strip shows the loudness with the stretch from 31 to 59 s flat or not.
    auto waitForStrip = [&](bool flat) {
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        std::vector<int> counts;
        do {
            counts = loudnessColumns(preview.picture());
            const std::vector<int> within = columnsWithin(counts, 31.0, 59.0);
            const auto [low, high] = std::minmax_element(within.begin(), within.end());
            if (counts[static_cast<size_t>(columnOf(20.0))] > 1 && (*low == *high) == flat) return counts;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (Clock::now() < deadline);
        return counts;
    };
    auto print = [](const char* what, const std::vector<int>& counts) {
        std::printf("%s: loudness pixels at", what);
        for (double t : {2.0, 10.0, 20.0, 29.0, 35.0, 45.0, 55.0, 62.0, 85.0, 92.0})
            std::printf(" %g s %d,", t, counts[static_cast<size_t>(columnOf(t))]);
        std::printf("\n");
    };

    // The tone swells from the show's start to its end: the strip rises with it, nowhere flat.
    const std::vector<int> before = waitForStrip(false);
    print("swelling tone", before);
    auto at = [](const std::vector<int>& counts, double t) { return counts[static_cast<size_t>(columnOf(t))]; };
    EXPECT_LT(at(before, 2.0), at(before, 29.0));
    EXPECT_LT(at(before, 29.0), at(before, 62.0));
    EXPECT_LT(at(before, 62.0), at(before, 92.0));
    EXPECT_GT(at(before, 45.0), at(before, 10.0));

    // The same tone silent from 30 to 60 s, saved over it: flat there, as loud as before elsewhere.
    writeOver(show / "vortiq.ogg", gap);
    ASSERT_TRUE(waitForLines(log, "vortiq.ogg loaded", 2)) << lastLine(log, "vortiq-preview");
    const std::vector<int> after = waitForStrip(true);
    print("silent from 30 to 60 s", after);
    const std::vector<int> within = columnsWithin(after, 31.0, 59.0);
    const auto [low, high] = std::minmax_element(within.begin(), within.end());
    EXPECT_EQ(*low, *high) << "the silent stretch is not flat";
    EXPECT_LT(*high, at(after, 2.0)) << "the silent stretch is drawn as loud as the quietest music";
    for (double t : {2.0, 10.0, 20.0, 29.0, 62.0, 85.0, 92.0}) {
        EXPECT_NEAR(at(after, t), at(before, t), 1) << "at " << t << " s";
    }
    EXPECT_EQ(preview.finish(), 0);
}
