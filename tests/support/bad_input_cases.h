// The bad-input table: broken and hostile scenes, textures and music files, each with the outcome
// the program must come to and the time it may take. The real program runs it on Linux, and the
// Windows program under Wine.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace badInput {

extern const char* const failedImport;
// How long a playing show is left running before it is asked to close.
constexpr double playingTime = 2.0;

enum class Outcome { refused, plays, either };

const char* describe(Outcome outcome);

// Writes a case's assets into the show's folder (the current one); `root` is the folder around it.
using Prepare = std::function<void(const std::string& root)>;

struct Case {
    std::string name;
    Prepare prepare;
    Outcome outcome;
    double bound;  // seconds from start to exit
    std::vector<std::string> environment = {};
};

std::vector<Case> cases();

}  // namespace badInput
