// The saves waiting to be reloaded: one reload under way at a time (read by the loader, then
// staged on the drawing thread), the saves made meanwhile gathered for the next, so that the
// latest files win.
#pragma once

#include "preview/show_loader.h"

#include <string>
#include <vector>

class ShowPlayer;

class ReloadQueue {
public:
    ReloadQueue();

    // Files saved at `now` (seconds); `afresh` reads the whole show again.
    void ask(const std::vector<std::string>& names, bool afresh, double now);
    // Moves the reload on by one stage, giving the drawing thread's part about `budget` seconds:
    // the line that tells what was reloaded once the new version is on the screen, else empty.
    std::string moveOn(ShowPlayer& show, double budget);
    bool underWay() const;
    bool loaderBusy() const { return loader.busy(); }
    bool loaderReading() const { return loader.reading(); }
    // As ShowLoader::waitForLoad.
    void waitForLoad(double seconds) { loader.waitForLoad(seconds); }
    // When the saves of the reload last told were seen.
    double since() const { return began; }
    // As ShowLoader::finish.
    bool finish() { return loader.finish(); }

private:
    ShowLoader loader;
    std::vector<std::string> saved;
    bool savedAfresh = false;
    double savedSince = 0.0;
    double began = 0.0;
    // For tests and benchmarks: when each reload began, on standard error.
    bool tellBeginnings;
};
