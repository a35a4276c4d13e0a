// vortiq-preview reloading beside the running show: a 400k-triangle scene saved over a small one
// is read while frames go on being presented and keys go on being answered, and its first frame is
// the capture tool's; a saved texture reloads that texture alone.

#include "tests/support/preview_files.h"
#include "tests/support/preview_stress_show.h"
#include "tests/support/preview_support.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
constexpr int width = 320;
constexpr int height = 180;
// The preview's GL work for a reload between two frames: as long as the two frames before, within
// 12 to 120 ms.
double reloadStepBudget(double frameCost) { return std::clamp(2.0 * frameCost, 0.012, 0.12); }

double differenceFrom(const Picture& seen, const Picture& frame) { return meanDifference(shrunk(seen, 8), shrunk(frame, 8)); }

class PreviewBackgroundReloadTest : public PreviewWorkTest {
protected:
    void SetUp() override {
        PreviewWorkTest::SetUp();
        ASSERT_TRUE(writeBoxAndStressShow(work, VORTIQ_BINARY_DIR "/show/vortiq.ogg", show)) << "the shows were not written";
    }

    BoxAndStressShow show;
};

}  // namespace

TEST_F(PreviewBackgroundReloadTest, TheShowRunsAndAnswersKeysWhileAStressSceneLoadsAndItsFirstFrameIsTheCaptures) {
    const fs::path log = work / "errors.txt";
    PreviewSession preview(show.folder.string(), {"--at", "20", "--size", std::to_string(width) + "x" + std::to_string(height)},
                           (work / "sound.raw").string(), log.string(),
                           {"VORTIQ_PREVIEW_TELL_FRAMES=1", "VORTIQ_PREVIEW_TELL_TITLES=1"});
    ASSERT_TRUE(preview.started());
    ASSERT_TRUE(preview.waitForTitle("playing"));
    ASSERT_TRUE(waitForLines(log, "frame presented", 120)) << "the box show is not drawn";

    // Playing: the stress scene saved over the box, and a key (the loop) pressed while it loads.
    writeOver(show.folder / "scene.fbx", show.stressScene);
    ASSERT_TRUE(waitForLines(log, "reload began", 2));
    preview.press(XK_l);
    ASSERT_TRUE(waitForLines(log, "scene.fbx loaded", 2, 120.0)) << lastLine(log, "vortiq-preview");
    const ReloadRun run = readReloadRun(log, 2);
    ASSERT_TRUE(run.complete) << "the log does not hold the reload's lines";
    const double reloadLength = run.shownAt - run.beganAt;
    const double allowed = reloadLength / (run.frameCostBefore + reloadStepBudget(run.frameCostBefore));
    std::printf("stress scene loaded in %.0f ms while playing: %zu frames presented meanwhile (the frame before took "
                "%.1f ms), the longest interval %.0f ms; the key's title came %s the new scene\n",
                reloadLength * 1000.0, run.framesDuring, run.frameCostBefore * 1000.0, run.longestInterval * 1000.0,
                run.titleWithLoopBeforeShown ? "before" : "after");
    // Frames went on at a good share of the rate the reload allows (each frame also gives the GL
    // part of the reload its share): a reload on the drawing thread presents none. The loader's
    // thread takes one of the two cores, and a shared machine much of the rest.
    EXPECT_GE(static_cast<double>(run.framesDuring), allowed / 8.0);
    // The small box show, drawn in a few milliseconds, still comes at the show's 60 frames a second at
    // most: the loader and the music keep the rest of the processor.
    EXPECT_GE(run.frameCostBefore, 1.0 / 60.0 - 0.001) << "frames came faster than 60 a second";
    EXPECT_TRUE(run.titleWithLoopBeforeShown) << "the key was answered only after the reload";

    // Paused, the box and then the stress scene again: the one frame drawn of it is the capture's.
    preview.press(XK_space);
    ASSERT_TRUE(preview.waitForTitle("paused"));
    const PreviewTitle stopped = preview.title();
    writeOver(show.folder / "scene.fbx", show.boxScene);
    ASSERT_TRUE(waitForLines(log, "scene.fbx loaded", 3, 120.0));
    writeOver(show.folder / "scene.fbx", show.stressScene);
    ASSERT_TRUE(waitForLines(log, "scene.fbx loaded", 4, 120.0));
    const size_t framesAfter = countLines(log, "frame presented");
    const Picture seen = preview.picture();
    EXPECT_EQ(countLines(log, "frame presented"), framesAfter) << "paused, frames were drawn after the reload's";
    EXPECT_EQ(preview.title().time, stopped.time) << "the reload moved the paused clock";
    EXPECT_NE(preview.title().text.find(" loop "), std::string::npos) << "the reload lost the loop";
    EXPECT_EQ(preview.finish(), 0);

    const fs::path still = work / "still.png";
    ASSERT_TRUE(captureStill(show.folder.string(), width, height, stopped.time, still.string()));
    const double difference = differenceFrom(seen, loadPng(still.string()));
    std::printf("the stress scene's first frame at %.3f s against the capture's: %.2f\n", stopped.time, difference);
    EXPECT_LT(difference, sameFrame);
}

TEST_F(PreviewBackgroundReloadTest, ASavedTextureReloadsThatTextureAloneUnderTheSameOtherNames) {
    writeOver(show.folder / "scene.fbx", show.stressScene);
    const fs::path log = work / "errors.txt";
    PreviewSession preview(show.folder.string(),
                           {"--paused", "--at", "30", "--size", std::to_string(width) + "x" + std::to_string(height)},
                           (work / "sound.raw").string(), log.string(), {"VORTIQ_PREVIEW_COUNT_GL_OBJECTS=1"});
    ASSERT_TRUE(preview.started());
    ASSERT_TRUE(waitForLines(log, "scene.fbx loaded", 1, 120.0));
    const std::string before = lastLine(log, "scene.fbx loaded");

    writeOver(show.folder / "textures/stress1.ppm", pngOf(16, 255, 0, 255));
    ASSERT_TRUE(waitForLines(log, "textures/stress1.ppm loaded", 1, 60.0)) << lastLine(log, "vortiq-preview");
    const std::string after = lastLine(log, "textures/stress1.ppm loaded");
    std::printf("%s\n%s\n", before.c_str(), after.c_str());
    EXPECT_EQ(countLines(log, "scene.fbx"), 1u) << "the scene was read again";
    ASSERT_EQ(textureNames(before).size(), 4u) << before;
    ASSERT_EQ(textureNames(after).size(), 4u) << after;
    EXPECT_LE(namesChanged(textureNames(before), textureNames(after)), 1u)
        << "textures other than the saved one were made again";
    const Picture seen = preview.picture();
    EXPECT_EQ(preview.finish(), 0);

    const fs::path still = work / "still.png";
    ASSERT_TRUE(captureStill(show.folder.string(), width, height, 30.0, still.string()));
    const double difference = differenceFrom(seen, loadPng(still.string()));
    std::printf("the picture with the new texture against the capture's: %.2f\n", difference);
    EXPECT_LT(difference, sameFrame);
}
