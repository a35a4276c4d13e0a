// A progress line on stderr, rewritten in place, shown only when stderr is a terminal.
#pragma once

#include <chrono>

class ProgressLine {
public:
    ProgressLine();

    // Frame `frame` (demo time `time`) has been presented; `lastFrame` is the last one expected.
    void update(long long frame, double time, long long lastFrame);
    // Leaves the last state on its own line.
    void end();

private:
    void print(long long frame, double time, long long lastFrame);

    bool shown;
    bool printed = false;
    long long firstFrame = -1;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point lastPrint;
    long long latestFrame = 0;
    double latestTime = 0.0;
    long long latestLast = 0;
};
