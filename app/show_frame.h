// One frame of the show at a time: the scene, the fades and the music's level, as the frame loop
// draws it; shared with the preview, which draws the same frames on a clock of its own.
#pragma once

#include "app/fade_overlay.h"
#include "scene/scene.h"

// The timeline.
constexpr float fadeLength = 4.0f;
constexpr float fadeInMargin = 1.0f;
constexpr double fadeOutStart = 90.0;
constexpr float endOffset = 90.0f;

// Draws the frame at t into the cleared buffers, from the identity model-view, and sets the music's
// level during the closing fade. True on the show's last frame, which it leaves cleared to black.
bool drawShowFrame(Scene& scene, FadeOverlay& fadeIn, FadeOverlay& fadeOut, double t);
