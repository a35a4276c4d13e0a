// A show of our own whose every view is one colour.
#pragma once

#include "tools/scene_writer/scene_writer.h"

#include <string>
#include <vector>

// Writes into `folder` a box around the whole camera path, lit only by the global ambient light
// (its material reflects no diffuse light, so no face is brighter than another), with a plain
// white texture that leaves the lit colour as it is, and a camera. `ambient` is the material's
// ambient colour; the scene file is `sceneFile` in the folder. False when a file can't be written.
bool writeBoxShow(const std::string& folder, sceneWriter::Vec3 ambient, const std::string& sceneFile = "scene.fbx");
// The box in white, with a copy of the music file `music` beside it.
bool writeBoxShowWithMusic(const std::string& folder, const std::string& music);

// The same box with its walls, floor and ceiling cut across the camera's path into panels, each in
// the next of `ambients` (a different one on each side, so every view shows several): a show of
// plain areas of known colours. False when a file can't be written.
bool writePanelShow(const std::string& folder, const std::vector<sceneWriter::Vec3>& ambients);
