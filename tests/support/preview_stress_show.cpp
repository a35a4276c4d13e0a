/*
 * Builds the stress show and the combined box-and-stress show, then reads the preview's log of a
 * reload. writeStressShow runs the benchmark's scene generator as a child program and writes PNG
 * bytes over its textures. writeBoxAndStressShow adds those textures to the box show and keeps
 * both scene files' bytes for saving over each other. readReloadRun, textureNames and namesChanged
 * turn the lines the preview writes into timings and GL texture names.
 */
#include "tests/support/preview_stress_show.h"

#include "tests/support/box_show.h"
#include "tests/support/child_program.h"
#include "tests/support/preview_files.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

bool writeStressShow(const fs::path& folder) {
    ChildProgram writer({VORTIQ_BINARY_DIR "/bench/vortiq-stress-scene", folder.string()}, "", {});
    // The generator gets 120 s to exit, and any nonzero exit code is taken as failure.
    if (writer.waitForExit(120.0) != 0) return false;
    const unsigned char colours[4][3] = {{255, 96, 32}, {32, 255, 96}, {96, 32, 255}, {255, 255, 32}};
    // Each of the four .ppm names gets a 64-pixel PNG of its own colour, so the textures can be
    // told apart.
    for (int i = 0; i < 4; ++i) {
        writeOver(folder / "textures" / ("stress" + std::to_string(i) + ".ppm"),
                  pngOf(64, colours[i][0], colours[i][1], colours[i][2]));
    }
    return fs::exists(folder / "scene.fbx");
}

bool writeBoxAndStressShow(const fs::path& work, const fs::path& music, BoxAndStressShow& show) {
    show.folder = work / "show";
    const fs::path stress = work / "stress";
    if (!writeBoxShowWithMusic(show.folder.string(), music.string()) || !writeStressShow(stress)) return false;
    std::error_code failed;
    // Errors land in `failed` rather than throwing, and both scene files are still read before it
    // is checked.
    fs::copy(stress / "textures", show.folder / "textures",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, failed);
    show.boxScene = readBytes(show.folder / "scene.fbx");
    show.stressScene = readBytes(stress / "scene.fbx");
    return !failed && !show.boxScene.empty() && !show.stressScene.empty();
}

ReloadRun readReloadRun(const fs::path& log, std::size_t nth) {
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ReloadRun run;
    // The reload shown is the last begun before its line: a save caught half-written may have
    // begun one before it that kept the last good scene.
    std::size_t began = lines.size(), shown = lines.size(), seenShown = 0;
    // The scan stops at the nth "scene.fbx loaded" line, so `began` is the last "reload began at"
    // line at or before it.
    for (std::size_t i = 0; i < lines.size() && shown == lines.size(); ++i) {
        if (lines[i].find("reload began at") != std::string::npos) began = i;
        if (lines[i].find("scene.fbx loaded") != std::string::npos && ++seenShown == nth) shown = i;
    }
    // Gives an incomplete run when no reload began before the shown line, or fewer than nth loads
    // were told.
    if (began >= shown || shown == lines.size()) return run;
    std::sscanf(lines[began].c_str(), "vortiq-preview: reload began at %lf", &run.beganAt);
    // The frames, each at its line; the last before the reload's line is the new version's first.
    std::vector<std::pair<std::size_t, double>> frames;
    for (std::size_t i = 0; i < shown; ++i) {
        double at = 0.0;
        if (std::sscanf(lines[i].c_str(), "vortiq-preview: frame presented at %lf", &at) == 1) frames.push_back({i, at});
    }
    std::size_t firstAfter = 0;
    while (firstAfter < frames.size() && frames[firstAfter].first < began) ++firstAfter;
    if (frames.empty() || firstAfter == 0 || firstAfter == frames.size()) return run;
    run.shownAt = frames.back().second;
    // The last frame is the new version's first, so it is not counted among those during the
    // reload.
    run.framesDuring = frames.size() - firstAfter - 1;
    for (std::size_t f = firstAfter; f < frames.size(); ++f) {
        // The first interval taken spans the save itself, from the last frame before it to the
        // first after.
        run.longestInterval = std::max(run.longestInterval, frames[f].second - frames[f - 1].second);
    }
    // Up to 60 frames before the save, e.g. firstAfter 100 gives frames 40 to 99 and 59 intervals.
    const std::size_t from = firstAfter > 60 ? firstAfter - 60 : 0;
    // At least two frames are needed for one interval.
    if (firstAfter - from < 2) return run;
    run.frameCostBefore = (frames[firstAfter - 1].second - frames[from].second) / static_cast<double>(firstAfter - 1 - from);
    for (std::size_t i = began; i < shown; ++i) {
        // Only lines starting with "title: " count, and the last such line before the shown line
        // decides the flag.
        if (lines[i].rfind("title: ", 0) == 0 && lines[i].find(" loop ") != std::string::npos) {
            run.titleWithLoopBeforeShown = i < frames.back().first;
        }
    }
    run.complete = true;
    return run;
}

std::vector<unsigned> textureNames(const std::string& line) {
    std::vector<unsigned> names;
    const auto at = line.find("texture names:");
    if (at == std::string::npos) return names;
    // 14 is the length of "texture names:"; names are read until the first text that is not an
    // unsigned number.
    std::istringstream in(line.substr(at + 14));
    for (unsigned name = 0; in >> name;) names.push_back(name);
    return names;
}

std::size_t namesChanged(const std::vector<unsigned>& before, const std::vector<unsigned>& after) {
    std::size_t changed = 0;
    // Only positions both lists have are compared, so names one list has beyond the other's length
    // are not counted.
    for (std::size_t i = 0; i < std::min(before.size(), after.size()); ++i) changed += before[i] != after[i] ? 1 : 0;
    return changed;
}
