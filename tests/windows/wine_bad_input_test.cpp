// The bad-input table on the Windows program under Wine: each broken or hostile asset in a folder of
// its own, the program started there from the unpacked zip, and every run must end within its
// bound with the outcome the table gives, as on Linux: the scene refused (exit code 1 after the
// "ERROR" box with the failed-import message) or the show playing until it is asked to close
// (exit code 0). Where the table allows either, the Linux program run on the same folder must come
// to the same one.

#include "tests/support/bad_input_cases.h"
#include "tests/support/bad_input_run.h"
#include "tests/support/test_images.h"
#include "tests/windows/launcher_run.h"
#include "tests/windows/windows_program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace badInput;

bool linuxRefuses(const Case& c, const fs::path& folder) {
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    const RunResult run = runProgram(c);
    fs::current_path(previous);
    return refusedScene(run);
}

}  // namespace

TEST(WindowsBadInput, EveryBadAssetEndsCleanlyWithinItsBound) {
    ASSERT_FALSE(sessionValue("WINEPREFIX").empty()) << "no Wine session (wine_session_start makes it)";
    ASSERT_EQ(access(WINDOWS_TEST_PROGRAMS "/wine_launcher.exe", R_OK), 0) << "the launcher was not built";
    UnpackedZip zip;
    ASSERT_TRUE(zip.problem.empty()) << zip.problem;

    // Every case's folder is made first; the launcher then runs them one after another in one go.
    const std::vector<Case> table = cases();
    std::vector<PlannedRun> runs;
    double longest = 0;
    const fs::path previous = fs::current_path();
    for (size_t i = 0; i < table.size(); ++i) {
        const std::string root = zip.work + "/case" + std::to_string(i);
        fs::create_directories(root + "/show");
        writeTgaRgb(root + "/outside.tga", 2, 2, Pixels(12, 40));
        fs::current_path(root + "/show");
        table[i].prepare(root);
        fs::current_path(previous);
        PlannedRun run;
        run.exe = zip.exe();
        run.folder = root + "/show";
        run.closeAfterPlay = true;
        run.play = playingTime;
        run.bound = table[i].bound;
        if (!table[i].environment.empty()) run.environment = table[i].environment.front();
        runs.push_back(run);
        longest += table[i].bound + 5;
    }
    LauncherRun launcher(runs, zip.work, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(launcher.finish(longest)) << "the launcher did not end";
    const std::vector<RunRecord> records = launcher.records();
    ASSERT_EQ(records.size(), table.size());

    for (size_t i = 0; i < table.size(); ++i) {
        const Case& c = table[i];
        const RunRecord& run = records[i];
        SCOPED_TRACE(c.name);
        const std::string box = run.boxes.empty() ? "" : run.boxes.back().caption + ": " + run.boxes.back().text;
        const bool refused = run.exitCode == 1 && box.rfind(std::string("ERROR: ") + failedImport, 0) == 0;
        const bool played = run.exitCode == 0 && run.seconds > playingTime && run.boxes.empty();
        std::printf("%-40s %-16s exit %3d %6.2f s  %s\n", c.name.c_str(), describe(c.outcome), run.exitCode, run.seconds,
                    box.c_str());
        EXPECT_NE(run.exitCode, -1) << "still running after " << c.bound << " s";
        switch (c.outcome) {
            case Outcome::refused:
                EXPECT_TRUE(refused) << "exit " << run.exitCode << ", box: " << box;
                break;
            case Outcome::plays:
                EXPECT_TRUE(played) << "exit " << run.exitCode << " after " << run.seconds << " s, box: " << box;
                break;
            case Outcome::either:
                EXPECT_TRUE(refused || played) << "exit " << run.exitCode << " after " << run.seconds << " s, box: " << box;
                EXPECT_EQ(refused, linuxRefuses(c, runs[i].folder)) << "the Linux program comes to the other outcome";
                break;
        }
    }
}
