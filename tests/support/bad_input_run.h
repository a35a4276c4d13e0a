// The Linux program run on one case of the bad-input table, in the current folder.
#pragma once

#include "tests/support/bad_input_cases.h"

#include <string>

namespace badInput {

struct RunResult {
    int exitCode = -1;  // 128 + signal when killed by one
    bool withinBound = false;
    double seconds = 0;
    std::string errorOutput;
};

// Runs the program in the current folder. A show that is still running after `playingTime` is
// asked to close as a user's interrupt does; a run past its bound is killed.
RunResult runProgram(const Case& c);

// The scene was refused with the failed-import message, or the show played until asked to close.
bool refusedScene(const RunResult& run);
bool playedShow(const RunResult& run);

}  // namespace badInput
