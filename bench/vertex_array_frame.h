// The scene frame drawn from client vertex arrays, as the floor that the program's own frame is
// measured against: the same scene clock and camera path, node matrices, per-mesh material,
// lighting and colour-material switches and the same vertices, but each run of faces of one
// primitive goes to GL in a single glDrawElements instead of as recorded or immediate calls.
#pragma once

#include "scene/scene.h"

#include <GL/gl.h>

#include <vector>

class VertexArrayFrame {
public:
    explicit VertexArrayFrame(Scene& drawn);

    // With `geometry` false only the frame's own work is done: clock, state, camera; no meshes.
    void draw(float t, bool geometry);

    float sceneStart = 0.0f;
    float sceneElapsed = 0.0f;
    int sceneStarted = 0;
    float cameraTravel = 0.0f;

private:
    struct Run {
        GLenum primitive;
        std::vector<GLuint> indices;
    };
    struct MeshArrays {
        std::vector<GLfloat> texCoords;  // u and 1 - v, as the program sends them
        std::vector<Run> runs;
    };

    void drawNode(const aiNode& node);
    void drawMesh(unsigned index);
    static void leaveLastVertexCurrent(const aiMesh& mesh, const MeshArrays& arrays);

    Scene& scene;
    std::vector<MeshArrays> meshes;
};
