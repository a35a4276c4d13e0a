// Where the viewer is during the show, so that things can be put where they will be seen.
// The program moves the eye to (50 sin(t/2), -80 - drop, -100) looking at (1, 80 - drop, 0),
// with drop = 10 x travel, and travel halting from 65 s to 70 s.
#pragma once

#include "tools/scene_writer/scene_writer.h"

using sceneWriter::Vec3;

constexpr float eyePathZ = -100.0f;  // the eye sinks along the line x = 0, z = -100

// The eye's height at demo time t.
float eyeHeight(float t);

// The unit direction of the view without sway.
Vec3 viewForward();

// The point seen `depth` units ahead at time t, moved right and up across the view.
Vec3 viewPoint(float t, float depth, float right = 0.0f, float up = 0.0f);

// Euler XYZ angles (degrees) that turn a flat thing facing +Z towards the viewer, its +X to
// the right of the screen and its +Y up.
Vec3 facingRotation();

// The time at which something at height y and `reach` units from the eye's path (towards
// +z) is seen at the given elevation above the horizon.
float timeSeen(float y, float reach, float elevationDegrees);

// timeSeen at the elevation of the middle of the view.
float timeCentred(float y, float reach);
