/*
 * Runs a drawing in GL feedback mode under a square orthographic view and parses the returned
 * floats into primitives. captureFeedback saves the viewport and projection, collects the buffer
 * and restores them before any throw. `parse` then walks the tokens, and readVertex turns each
 * 12-float vertex from window back into eye coordinates.
 */
#include "tests/support/gl_feedback.h"

#include <stdexcept>

namespace {

constexpr int valuesPerVertex = 12;  // GL_4D_COLOR_TEXTURE: x y z w, r g b a, s t r q

FeedbackVertex readVertex(const std::vector<GLfloat>& buffer, size_t& at, float extent) {
    if (at + valuesPerVertex > buffer.size()) throw std::runtime_error("truncated feedback");
    FeedbackVertex vertex{};
    // With extent 32, window x 40 gives eye x 8. Depth 0 maps to eye z +32 and depth 1 to -32, the
    // near and far planes of the glOrtho below.
    vertex.position = {buffer[at] - extent, buffer[at + 1] - extent,
                       extent * (1.0f - 2.0f * buffer[at + 2])};
    for (int i = 0; i < 4; ++i) {
        vertex.colour[i] = buffer[at + 4 + i];
        vertex.texture[i] = buffer[at + 8 + i];
    }
    at += valuesPerVertex;
    return vertex;
}

std::vector<FeedbackPrimitive> parse(const std::vector<GLfloat>& buffer, float extent) {
    std::vector<FeedbackPrimitive> primitives;
    size_t at = 0;
    while (at < buffer.size()) {
        // Feedback stores the token as a float.
        FeedbackPrimitive primitive{static_cast<GLenum>(buffer[at++]), {}};
        size_t count = 0;
        switch (primitive.token) {
        case GL_POINT_TOKEN:
        case GL_BITMAP_TOKEN:
        case GL_DRAW_PIXEL_TOKEN:
        case GL_COPY_PIXEL_TOKEN:
            count = 1;
            break;
        case GL_LINE_TOKEN:
        case GL_LINE_RESET_TOKEN:
            count = 2;
            break;
        case GL_POLYGON_TOKEN:
            // A polygon's vertex count follows its token; `at` throws on a buffer cut short there.
            count = static_cast<size_t>(buffer.at(at++));
            break;
        case GL_PASS_THROUGH_TOKEN:
            // A pass-through carries one value and no vertex.
            ++at;
            break;
        default:
            // Without the token's size, the rest of the buffer cannot be walked.
            throw std::runtime_error("unknown feedback token");
        }
        for (size_t i = 0; i < count; ++i) primitive.vertices.push_back(readVertex(buffer, at, extent));
        primitives.push_back(primitive);
    }
    return primitives;
}

}  // namespace

std::vector<FeedbackPrimitive> captureFeedback(float extent, const std::function<void()>& draw) {
    glPushAttrib(GL_VIEWPORT_BIT | GL_TRANSFORM_BIT);
    // The viewport is twice `extent` so that one window unit matches one eye unit; extent 32 gives
    // 64 by 64.
    const GLsizei size = static_cast<GLsizei>(2.0f * extent);
    glViewport(0, 0, size, size);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-extent, extent, -extent, extent, -extent, extent);
    // The modelview matrix is left as it is, so `draw`'s own transforms apply.
    glMatrixMode(GL_MODELVIEW);

    // 1 << 20 floats hold 87,381 whole vertices.
    std::vector<GLfloat> buffer(1 << 20);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_4D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // The count of values written, negative when the buffer overflowed.
    const GLint used = glRenderMode(GL_RENDER);

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();
    if (used < 0) throw std::runtime_error("feedback buffer overflow");
    buffer.resize(static_cast<size_t>(used));
    return parse(buffer, extent);
}
