// The real program, started as a user would start it in a folder of assets that someone else made:
// for each broken or hostile scene, texture or music file, the run must end within its time bound,
// either refusing the scene (exit code 1 and the failed-import message) or playing until it is
// asked to close (exit code 0), with no crash and no sanitizer report.

#include "tests/support/bad_input_cases.h"
#include "tests/support/bad_input_run.h"
#include "tests/support/test_images.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace badInput;
namespace fs = std::filesystem;

// A fresh folder for each run, with a file beside it that no texture path may reach.
class ShowFolder {
public:
    ShowFolder() {
        char pattern[] = "/tmp/vortiq-bad-input-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
        root = pattern;
        writeTgaRgb(root + "/outside.tga", 2, 2, Pixels(12, 40));
        fs::create_directory(root + "/show");
        previous = fs::current_path();
        fs::current_path(root + "/show");
    }
    ~ShowFolder() {
        fs::current_path(previous);
        fs::remove_all(root);
    }
    std::string root;

private:
    fs::path previous;
};

TEST(BadInput, EveryBadAssetEndsCleanlyWithinItsBound) {
    for (Case c : cases()) {
        SCOPED_TRACE(c.name);
        ShowFolder folder;
        c.prepare(folder.root);
        const RunResult run = runProgram(c);

        const bool refused = refusedScene(run);
        const bool played = playedShow(run);
        const size_t reasonAt = run.errorOutput.find(failedImport);
        const std::string reason = reasonAt == std::string::npos ? "" : run.errorOutput.substr(reasonAt + std::strlen(failedImport));
        std::printf("%-40s %-16s exit %3d %6.2f s  %s", c.name.c_str(), describe(c.outcome), run.exitCode, run.seconds,
                    reason.empty() ? "\n" : reason.c_str());
        EXPECT_TRUE(run.withinBound) << "still running after " << c.bound << " s";
        EXPECT_EQ(run.errorOutput.find("Sanitizer"), std::string::npos) << run.errorOutput;
        EXPECT_EQ(run.errorOutput.find("runtime error"), std::string::npos) << run.errorOutput;
        switch (c.outcome) {
            case Outcome::refused:
                EXPECT_TRUE(refused) << "exit " << run.exitCode << ", stderr: " << run.errorOutput;
                break;
            case Outcome::plays:
                EXPECT_TRUE(played) << "exit " << run.exitCode << " after " << run.seconds << " s, stderr: "
                                    << run.errorOutput;
                break;
            case Outcome::either:
                EXPECT_TRUE(refused || played) << "exit " << run.exitCode << " after " << run.seconds
                                               << " s, stderr: " << run.errorOutput;
                break;
        }
    }
}

}  // namespace
