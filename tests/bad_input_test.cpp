// The real program, started as a user would start it in a folder of assets that someone else made:
// for each broken or hostile scene, texture or music file, the run must end within its time bound,
// either refusing the scene (exit code 1 and the failed-import message) or playing until it is
// asked to close (exit code 0), with no crash and no sanitizer report.

#include "tests/bad_input_cases.h"
#include "tests/support/test_images.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace badInput;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct RunResult {
    int exitCode = -1;  // 128 + signal when killed by one
    bool withinBound = false;
    double seconds = 0;
    std::string errorOutput;
};

// Runs the program in the current folder. A show that is still running after `playingTime` is
// asked to close as a user's interrupt does; a run past its bound is killed.
RunResult runProgram(const Case& c) {
    const std::string errorFile = "stderr.txt";
    std::fflush(stdout);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen(errorFile.c_str(), "w", stderr);
        std::freopen("/dev/null", "w", stdout);
        // As started from a terminal: an interrupt asks the program to close. (A runner that started
        // this test in the background may have left it ignored.)
        signal(SIGINT, SIG_DFL);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        for (const std::string& entry : c.environment) putenv(const_cast<char*>(entry.c_str()));
        execl(VORTIQ_BINARY_DIR "/app/vortiq", "vortiq", static_cast<char*>(nullptr));
        _exit(127);
    }
    RunResult run;
    bool interrupted = false;
    int status = 0;
    for (;;) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (waitpid(pid, &status, WNOHANG) == pid) {
            run.seconds = elapsed;
            run.withinBound = elapsed <= c.bound;
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (elapsed > c.bound) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.seconds = elapsed;
            break;
        }
        if (!interrupted && elapsed > playingTime) {
            kill(pid, SIGINT);
            interrupted = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::FILE* in = std::fopen(errorFile.c_str(), "rb");
    for (int ch; in && (ch = std::fgetc(in)) != EOF;) run.errorOutput += static_cast<char>(ch);
    if (in) std::fclose(in);
    return run;
}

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

        const bool refused = run.exitCode == 1 && run.errorOutput.find(failedImport) != std::string::npos;
        const bool played = run.exitCode == 0 && run.seconds > playingTime;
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
