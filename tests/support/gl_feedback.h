// What GL emits for a drawing, caught in feedback mode and given back in eye coordinates.
#pragma once

#include <GL/gl.h>

#include <array>
#include <functional>
#include <vector>

struct FeedbackVertex {
    std::array<float, 3> position;  // eye coordinates
    std::array<float, 4> colour;
    std::array<float, 4> texture;
};

struct FeedbackPrimitive {
    GLenum token;  // GL_POINT_TOKEN, GL_LINE_TOKEN (resets too), GL_POLYGON_TOKEN, ...
    std::vector<FeedbackVertex> vertices;
};

// Sets an orthographic view of the eye-space cube [-extent, extent]^3 with one window unit per
// eye unit, runs `draw` in feedback mode, and restores the viewport and projection.
std::vector<FeedbackPrimitive> captureFeedback(float extent, const std::function<void()>& draw);
