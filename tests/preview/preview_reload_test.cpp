// vortiq-preview watching its folder: scenes, textures and music saved over the ones it plays are
// shown at once at the same time; broken and hostile files keep the last good show on screen and
// are named in the title until a good file comes; and reloads leave nothing behind.

#include "tests/support/bad_input_cases.h"
#include "tests/support/box_show.h"
#include "tests/support/preview_files.h"
#include "tests/support/preview_support.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The scene file of a box show of the given colour.
std::string boxScene(const fs::path& scratch, sceneWriter::Vec3 ambient) {
    fs::remove_all(scratch);
    writeBoxShow(scratch.string(), ambient);
    return readBytes(scratch / "scene.fbx");
}

// A scene of the bad-input table, made where its maker makes it: in the current folder.
std::string hostileScene(const fs::path& scratch, const std::string& name) {
    for (const badInput::Case& c : badInput::cases()) {
        if (c.name != name) continue;
        fs::remove_all(scratch);
        fs::create_directories(scratch / "show");
        const fs::path back = fs::current_path();
        fs::current_path(scratch / "show");
        c.prepare(scratch.string());
        fs::current_path(back);
        return readBytes(scratch / "show" / "scene.fbx");
    }
    return {};
}

// Waits until the picture has the hue; the seconds it took, or -1.
double waitForHue(const PreviewSession& preview, Hue hue, double limit = 20.0) {
    const auto begin = Clock::now();
    while (Clock::now() - begin < std::chrono::duration<double>(limit)) {
        if (looks(preview.meanColour(), hue)) return std::chrono::duration<double>(Clock::now() - begin).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1.0;
}

class PreviewReloadTest : public PreviewWorkTest {
protected:
    void SetUp() override {
        PreviewWorkTest::SetUp();
        show = work / "show";
        ASSERT_TRUE(writeBoxShowWithMusic(show.string(), VORTIQ_BINARY_DIR "/show/vortiq.ogg"));
    }

    fs::path show;
};

}  // namespace

TEST_F(PreviewReloadTest, SavedFilesShowAtOnceAndBadOnesKeepTheLastGoodShowUntilAGoodOneComes) {
    const fs::path log = work / "errors.txt";
    const std::string recording = (work / "sound.raw").string();
    PreviewSession preview(show.string(), {"--at", "30", "--size", "320x180"}, recording, log.string());
    ASSERT_TRUE(preview.started());
    ASSERT_TRUE(preview.waitForTitle("playing"));
    ASSERT_GE(waitForHue(preview, Hue::grey), 0.0) << describe(preview.meanColour());

    // A different scene written over the one playing: the new picture, at the running time.
    const double before = preview.title().time;
    writeOver(show / "scene.fbx", boxScene(work / "green", {0.2f, 1.0f, 0.2f}));
    const double took = waitForHue(preview, Hue::green);
    ASSERT_GE(took, 0.0) << describe(preview.meanColour());
    std::printf("scene written while playing: new picture %.0f ms later\n", took * 1000.0);
    const PreviewTitle playing = preview.title();
    EXPECT_FALSE(playing.paused);
    EXPECT_GT(playing.time, before) << "the clock did not run on through the reload";

    // Paused, a scene cut short, then a hostile one: the green box stays, the title names the file.
    preview.press(XK_space);
    ASSERT_TRUE(preview.waitForTitle("paused"));
    const PreviewTitle stopped = preview.title();
    const std::string red = boxScene(work / "red", {1.0f, 0.2f, 0.2f});
    writeOver(show / "scene.fbx", red.substr(0, red.size() / 2));
    ASSERT_TRUE(waitForLines(log, "kept the last good scene", 1)) << lastLine(log, "vortiq-preview");
    ASSERT_TRUE(preview.waitForTitle(" - scene.fbx: ")) << preview.title().text;
    EXPECT_TRUE(looks(preview.meanColour(), Hue::green)) << describe(preview.meanColour());

    const std::string hostile = hostileScene(work / "hostile", "models that are each other's parents");
    ASSERT_FALSE(hostile.empty());
    writeOver(show / "scene.fbx", hostile);
    ASSERT_TRUE(waitForLines(log, "kept the last good scene", 2)) << lastLine(log, "vortiq-preview");
    EXPECT_NE(preview.title().text.find(" - scene.fbx: "), std::string::npos) << preview.title().text;
    EXPECT_TRUE(looks(preview.meanColour(), Hue::green)) << describe(preview.meanColour());

    writeOver(show / "scene.fbx", boxScene(work / "grey", {1.0f, 1.0f, 1.0f}));
    ASSERT_GE(waitForHue(preview, Hue::grey), 0.0) << describe(preview.meanColour());
    ASSERT_TRUE(preview.waitForTitleWithout("scene.fbx")) << preview.title().text;
    EXPECT_EQ(preview.title().time, stopped.time) << "a reload moved the paused clock";
    EXPECT_TRUE(preview.title().paused);

    // The texture the same way: a new colour, a file cut short, a good one again.
    writeOver(show / "textures/white.png", pngOf(4, 255, 0, 0));
    ASSERT_GE(waitForHue(preview, Hue::red), 0.0) << describe(preview.meanColour());
    const std::string green = pngOf(64, 0, 255, 0);
    writeOver(show / "textures/white.png", green.substr(0, green.size() / 2));
    ASSERT_TRUE(preview.waitForTitle(" - textures/white.png: ")) << preview.title().text;
    EXPECT_TRUE(looks(preview.meanColour(), Hue::red)) << describe(preview.meanColour());
    writeOver(show / "textures/white.png", green);
    ASSERT_GE(waitForHue(preview, Hue::green), 0.0) << describe(preview.meanColour());
    ASSERT_TRUE(preview.waitForTitleWithout("textures/white.png")) << preview.title().text;

    // Tab lays the overlay over the picture's top left corner and takes it off again.
    const Picture plain = preview.picture();
    preview.press(XK_Tab);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Picture overlaid = preview.picture();
    preview.press(XK_Tab);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Picture again = preview.picture();
    auto corner = [](const Picture& p) {
        Picture part{120, 60, {}};
        for (int y = 0; y < 60; ++y) part.rgb.insert(part.rgb.end(), p.rgb.begin() + y * p.width * 3, p.rgb.begin() + (y * p.width + 120) * 3);
        return part;
    };
    EXPECT_GT(meanDifference(corner(plain), corner(overlaid)), 5.0) << "no overlay";
    EXPECT_LT(meanDifference(plain, again), 0.5) << "the overlay stayed";

    // The music: broken bytes are named and the old music kept; a new one plays at the clock's time.
    preview.press(XK_space);
    ASSERT_TRUE(preview.waitForTitle("playing"));
    const std::string sweep = sweepBytes(work);
    double reloaded = 0.0;
    ASSERT_TRUE(preview.refusesBrokenMusicThenTakes((show / "vortiq.ogg").string(), sweep, reloaded));
    ASSERT_TRUE(preview.waitForTime(reloaded + 1.0));
    preview.press(XK_space);
    ASSERT_TRUE(preview.waitForTitle("paused"));
    EXPECT_EQ(preview.finish(), 0);

    // The recording's last music is the sweep, from about where the clock was.
    const std::vector<float> sound = readRecording(recording);
    std::vector<float> music;
    {
        writeOver(work / "sweep.wav", sweep);
        music = decodeMusic((work / "sweep.wav").string());
    }
    size_t end = sound.size() / 2;
    while (end > 0 && sound[end * 2 - 2] == 0.0f) --end;
    ASSERT_GT(end, 4096u);
    const size_t from = end - 4096;
    const long long near = std::llround(reloaded * musicRate);
    long long best = -1;
    double bestError = 1.0;
    for (long long candidate = near; candidate < near + 3 * musicRate; ++candidate) {
        double sum = 0.0;
        for (size_t i = 0; i < 4096 && sum < bestError * 4096; ++i) {
            sum += std::fabs(sound[(from + i) * 2] - music[static_cast<size_t>(candidate + static_cast<long long>(i)) * 2]);
        }
        if (sum / 4096 < bestError) {
            bestError = sum / 4096;
            best = candidate;
        }
    }
    std::printf("the last music heard is the new file's at %.3f s (error %.6f); reloaded at %.3f s\n",
                static_cast<double>(best) / musicRate, bestError, reloaded);
    EXPECT_LT(bestError, 1e-3);
}

TEST_F(PreviewReloadTest, AHundredReloadsLeaveTheHeapAndGlObjectsWhereTheFirstLeftThem) {
    // Textures large enough that one kept per reload would show at once.
    writeOver(show / "textures/white.png", pngOf(512, 255, 255, 255));
    const fs::path log = work / "errors.txt";
    PreviewSession preview(show.string(), {"--paused", "--size", "320x180"}, (work / "sound.raw").string(), log.string(),
                           {"VORTIQ_PREVIEW_COUNT_GL_OBJECTS=1"});
    ASSERT_TRUE(preview.started());
    ASSERT_TRUE(waitForLines(log, "scene.fbx loaded", 1));
    constexpr size_t reloads = 120;
    ASSERT_TRUE(preview.reloadWithR(log.string(), reloads));
    EXPECT_EQ(preview.finish(), 0);

    const HeapTrend trend = expectSameGlObjectsAndHeapTrend(log);
    std::printf("heap in use after the 20th reload %.0f KiB, after the %zuth %.0f KiB: %.2f KiB more a reload (least "
                "squares), readings within %.0f KiB of that line\n",
                trend.first / 1024.0, reloads, trend.last / 1024.0, trend.slope / 1024.0, trend.spread / 1024.0);
    // The first reloads grow the heap as the allocator sets up for the loader's and the music
    // decoders' threads; from the 20th on it stays level, where 40 KiB kept a reload rises 4 MiB
    // over the hundred readings and its slope is ten times the bound.
    EXPECT_LT(trend.slope, 4.0 * 1024.0);
}
