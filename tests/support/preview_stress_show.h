// The benchmark's 400k-triangle stress scene as a show the preview takes over a running one, and
// the preview's standard error read back as the frames and reloads it tells of.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// The stress scene in `folder` (scene.fbx, textures/stress0.ppm to stress3.ppm); its textures
// hold PNG images, which the show's checks take whatever the name. False when it was not written.
bool writeStressShow(const std::filesystem::path& folder);

// The box show of the reload tests in `work`/show, with the music at `music`, and beside the
// box's texture the stress scene's (written in `work`/stress): the two scene files, to save over
// each other.
struct BoxAndStressShow {
    std::filesystem::path folder;
    std::string boxScene;
    std::string stressScene;
};
// False when a file was not written.
bool writeBoxAndStressShow(const std::filesystem::path& work, const std::filesystem::path& music, BoxAndStressShow& show);

// The preview's lines about the reload that showed its `nth` scene (the first load's counts), with
// VORTIQ_PREVIEW_TELL_FRAMES and VORTIQ_PREVIEW_TELL_TITLES set: seconds on its own clock.
struct ReloadRun {
    bool complete = false;
    double beganAt = 0.0;           // the save was seen
    double shownAt = 0.0;           // the first frame of the new version was presented
    std::size_t framesDuring = 0;   // frames presented in between
    double longestInterval = 0.0;   // between presented frames, from the last before the save to shownAt
    double frameCostBefore = 0.0;   // the mean interval of the frames before the save
    bool titleWithLoopBeforeShown = false;  // a title naming the loop was set before shownAt
};
ReloadRun readReloadRun(const std::filesystem::path& log, std::size_t nth);

// The GL names of the scene's textures, in the order of their paths, from a line the preview writes
// with VORTIQ_PREVIEW_COUNT_GL_OBJECTS set.
std::vector<unsigned> textureNames(const std::string& line);
// How many of the names differ between two such lists.
std::size_t namesChanged(const std::vector<unsigned>& before, const std::vector<unsigned>& after);
