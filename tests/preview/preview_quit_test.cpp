// Escape while the preview imports a 400k-triangle scene: it ends at once with exit 0, leaving the
// import unfinished, and (in the sanitizer build) with nothing for the sanitizers to report.

#include "tests/support/preview_files.h"
#include "tests/support/preview_stress_show.h"
#include "tests/support/preview_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

TEST(PreviewQuit, EscapeDuringAReloadEndsThePreviewWithoutWaitingForTheImport) {
    // The work folder is named with the process id, so two runs at once never share files.
    const fs::path work = fs::temp_directory_path() / ("vortiq-preview-quit-" + std::to_string(getpid()));
    BoxAndStressShow written;
    ASSERT_TRUE(writeBoxAndStressShow(work, VORTIQ_BINARY_DIR "/show/vortiq.ogg", written)) << "the shows were not written";
    const fs::path& show = written.folder;
    const std::string& box = written.boxScene;
    const std::string& stress = written.stressScene;

    const fs::path log = work / "errors.txt";
    PreviewSession preview(show.string(), {"--size", "320x180"}, (work / "sound.raw").string(), log.string(),
                           {"VORTIQ_PREVIEW_TELL_FRAMES=1"});
    ASSERT_TRUE(preview.started());
    ASSERT_TRUE(waitForLines(log, "scene.fbx loaded", 1, 60.0));
    // The stress scene's reload once whole, as the program measures it; then the box again.
    writeOver(show / "scene.fbx", stress);
    ASSERT_TRUE(waitForLines(log, "scene.fbx loaded", 2, 240.0));
    const std::string whole = lastLine(log, "scene.fbx loaded");
    // The text after "shown " in the last "scene.fbx loaded" line is read as milliseconds; for
    // example, "shown 8400" gives 8.4 s, the whole reload time used as the bound below.
    const double reloadSeconds = std::stod(whole.substr(whole.find("shown ") + 6)) / 1000.0;
    // The box is written back, so the stress scene written next differs from the scene on screen
    // and starts a fourth reload.
    writeOver(show / "scene.fbx", box);
    ASSERT_TRUE(waitForLines(log, "scene.fbx loaded", 3, 240.0));

    writeOver(show / "scene.fbx", stress);
    // Waiting for the fourth "reload began" line ensures the stress import is under way before the
    // session is finished.
    ASSERT_TRUE(waitForLines(log, "reload began", 4, 60.0));
    const auto pressed = std::chrono::steady_clock::now();
    EXPECT_EQ(preview.finish(), 0);
    const double quitSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
    std::printf("the stress scene's reload took %.2f s; Escape during the next one ended the preview %.2f s later\n",
                reloadSeconds, quitSeconds);
    // Only three loaded lines means the fourth import never completed.
    EXPECT_EQ(countLines(log, "scene.fbx loaded"), 3u) << "the reload was finished before the preview ended";
    // With an 8.4 s reload, the preview must end in under 4.2 s.
    EXPECT_LT(quitSeconds, reloadSeconds / 2.0) << "the preview waited for the import";
    // Sanitizer and undefined-behaviour reports land in the same log, so any report line fails the
    // test and is printed.
    EXPECT_EQ(countLines(log, "Sanitizer"), 0u) << lastLine(log, "Sanitizer");
    EXPECT_EQ(countLines(log, "runtime error"), 0u) << lastLine(log, "runtime error");
    fs::remove_all(work);
}
