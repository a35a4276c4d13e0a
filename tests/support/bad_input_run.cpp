// The Linux program run on one case of the bad-input table.

#include "tests/support/bad_input_run.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace badInput {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

// The child sends standard error to stderr.txt and standard output to /dev/null, then execs the
// program, exiting with 127 if exec fails. The parent polls every 10 ms: it records an exit, kills
// a run past its bound, and sends one SIGINT once playingTime has passed.
RunResult runProgram(const Case& c) {
    const std::string errorFile = "stderr.txt";
    // Flushing first keeps the child from also writing the parent's buffered output.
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
        // The case's entries are set after the defaults, so one such as
        // SDL_AUDIODRIVER=nonexistent overrides the dummy driver.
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
        // A killed run keeps exitCode -1 and withinBound false.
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

bool refusedScene(const RunResult& run) {
    return run.exitCode == 1 && run.errorOutput.find(failedImport) != std::string::npos;
}

// A run that exits 0 before the interrupt is due does not count as played.
bool playedShow(const RunResult& run) { return run.exitCode == 0 && run.seconds > playingTime; }

}  // namespace badInput
