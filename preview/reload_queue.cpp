/*
 * Gathers the names of saved files between reloads and moves one reload at a time through the
 * loader and the player. moveOn first finishes any version already staged, then stages a finished
 * load. Only when the loader is idle does it turn the gathered names into the loader's next
 * request.
 */
#include "preview/reload_queue.h"

#include "preview/show_player.h"
#include "scene/scene.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

ReloadQueue::ReloadQueue()
    : loader(largestTextureSide()), tellBeginnings(std::getenv("VORTIQ_PREVIEW_TELL_FRAMES") != nullptr) {}

void ReloadQueue::ask(const std::vector<std::string>& names, bool afresh, double now) {
    // Only the first save into an empty batch sets savedSince, so later saves keep the batch's
    // start time.
    if (saved.empty() && !savedAfresh) savedSince = now;
    for (const std::string& name : names) {
        if (std::find(saved.begin(), saved.end(), name) == saved.end()) saved.push_back(name);
    }
    savedAfresh = savedAfresh || afresh;
}

std::string ReloadQueue::moveOn(ShowPlayer& show, double budget) {
    if (show.staging()) return show.stepStaged(budget);
    if (std::unique_ptr<LoadedShow> loaded = loader.take()) {
        // The drawing thread's part begins at once, not a frame later.
        show.stage(std::move(loaded));
        return show.stepStaged(budget);
    }
    if (!loader.busy() && (!saved.empty() || savedAfresh)) {
        loader.begin(show.requestFor(saved, savedAfresh));
        // began is when the batch's first save was seen, not when reading started.
        began = savedSince;
        if (tellBeginnings) std::fprintf(stderr, "vortiq-preview: reload began at %.6f s\n", began);
        saved.clear();
        savedAfresh = false;
    }
    return "";
}

bool ReloadQueue::underWay() const { return loader.busy() || !saved.empty() || savedAfresh; }
