// vortiq-bench-frame FOLDER [FRAMES]: the cost of one scene frame of the scene in FOLDER at
// 1280x720, drawn as the program draws it (meshes replayed as recorded at load), as the
// immediate-mode reference, from client vertex arrays (the floor) and as an empty frame.
// Each frame time of the show is drawn all four ways in turn, so load on the machine falls on
// all of them alike. Prints median and spread, and whether the pictures agree.
#include "bench/figures.h"
#include "bench/vertex_array_frame.h"
#include "platform/linux/control.h"
#include "scene/scene.h"
#include "window/gl_window.h"

#include <GL/gl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int width = 1280;
constexpr int height = 720;
// Show time over which the measured frames are spread.
constexpr float showLength = 94.0f;
// Frames each way draws before measuring; their times are thrown away.
constexpr int warmUpFrames = 24;
constexpr int pictureChecks = 8;

// The Scene's four clock members, held per way so that the two ways sharing one Scene do not
// advance each other's clock.
struct SceneClock {
    float start = 0.0f;
    float elapsed = 0.0f;
    int started = 0;
    float travel = 0.0f;
};

// One way of drawing a frame: its draw call, a reset of its own clock, and the milliseconds of
// each measured frame.
struct Way {
    const char* name;
    std::function<void(float)> draw;
    std::function<void()> restartClock;
    std::vector<double> milliseconds;
};

// The program's own frame on the shared Scene, with a scene clock of its own per way.
Way sceneWay(const char* name, Scene& scene, bool immediate) {
    // Shared by the draw and restart lambdas, and by every copy of the Way, so both act on the
    // same clock.
    auto clock = std::make_shared<SceneClock>();
    auto draw = [&scene, immediate, clock](float t) {
        // This way's clock is swapped into the Scene before drawing and the advanced values copied
        // back after, so the immediate and recorded ways each keep a separate timeline.
        useImmediateDrawing(immediate);
        scene.sceneStart = clock->start;
        scene.sceneElapsed = clock->elapsed;
        scene.sceneStarted = clock->started;
        scene.cameraTravel = clock->travel;
        scene.drawSceneFrame(t);
        *clock = {scene.sceneStart, scene.sceneElapsed, scene.sceneStarted, scene.cameraTravel};
    };
    return {name, draw, [clock] { *clock = {}; }, {}};
}

// These ways keep their clock in the VertexArrayFrame itself, so each needs a frame object of its
// own; geometry is true for the floor and false for the empty frame.
Way arrayWay(const char* name, VertexArrayFrame& frame, bool geometry) {
    auto draw = [&frame, geometry](float t) { frame.draw(t, geometry); };
    auto restart = [&frame] {
        frame.sceneStart = frame.sceneElapsed = frame.cameraTravel = 0.0f;
        frame.sceneStarted = 0;
    };
    return {name, draw, restart, {}};
}

// Each frame starts from cleared buffers and the identity model-view, as the program's loop does;
// glFinish drains earlier work so it is not counted in this frame.
void startFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glFinish();
}

// Timing runs from after startFrame to after a glFinish, so the GPU's work on the frame is counted
// and the swap is not.
double timedFrame(Way& way, float t) {
    startFrame();
    const Clock::time_point start = Clock::now();
    way.draw(t);
    glFinish();
    const double spent = millisecondsBetween(start, Clock::now());
    SwapBuffers(glWindow.deviceContext);
    return spent;
}

// Centres of equal slices of the show: frame 0 of 300 is at 94 × 0.5 / 300 ≈ 0.157 s, frame 299 at
// ≈ 93.84 s.
float frameTime(int frame, int frames) { return showLength * (static_cast<float>(frame) + 0.5f) / frames; }

// Rotating the order keeps any cost of following another way off one of them alone.
void measure(std::vector<Way>& ways, int frames) {
    for (int i = 0; i < warmUpFrames; ++i) {
        for (Way& way : ways) timedFrame(way, frameTime(i, warmUpFrames));
    }
    // Clocks are reset after warm-up so the measured frames start from the same state on every
    // way.
    for (Way& way : ways) way.restartClock();
    for (int i = 0; i < frames; ++i) {
        for (size_t k = 0; k < ways.size(); ++k) {
            // With 4 ways, frame 0 runs ways 0,1,2,3, frame 1 runs 1,2,3,0, and so on, so each way
            // holds each position once in every 4 frames.
            Way& way = ways[(static_cast<size_t>(i) + k) % ways.size()];
            way.milliseconds.push_back(timedFrame(way, frameTime(i, frames)));
        }
    }
}

std::vector<unsigned char> picture(Way& way, float t) {
    startFrame();
    way.draw(t);
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    // Packing rows with alignment 1 keeps the read-back at exactly width × height × 4 bytes,
    // matching the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// How many of the checked frames each way that draws the scene draws exactly as the first does.
std::vector<int> samePictures(std::vector<Way>& ways, size_t drawing) {
    // Reset so every way draws the checked times from the same starting clock.
    for (Way& way : ways) way.restartClock();
    // same[0] stays 0, since the first way is the reference itself.
    std::vector<int> same(drawing, 0);
    for (int i = 0; i < pictureChecks; ++i) {
        const float t = frameTime(i, pictureChecks);
        const std::vector<unsigned char> reference = picture(ways[0], t);
        // Each way below drawing is drawn at the same t and compared byte for byte with the
        // reference picture.
        for (size_t k = 1; k < drawing; ++k) same[k] += picture(ways[k], t) == reference ? 1 : 0;
    }
    return same;
}

struct Counts {
    unsigned meshes = 0, vertices = 0, points = 0, lines = 0, triangles = 0, polygons = 0;
    unsigned nodes = 0, depth = 0;
};

// Depth counts steps from the root, so a root with no children gives depth 0.
void countNodes(const aiNode& node, unsigned depth, Counts& counts) {
    ++counts.nodes;
    if (depth > counts.depth) counts.depth = depth;
    for (unsigned i = 0; i < node.mNumChildren; ++i) countNodes(*node.mChildren[i], depth + 1, counts);
}

Counts countScene(const aiScene& scene) {
    Counts counts;
    counts.meshes = scene.mNumMeshes;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& mesh = *scene.mMeshes[m];
        counts.vertices += mesh.mNumVertices;
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const unsigned n = mesh.mFaces[f].mNumIndices;
            (n == 1 ? counts.points : n == 2 ? counts.lines : n == 3 ? counts.triangles : counts.polygons)++;
        }
    }
    countNodes(*scene.mRootNode, 0, counts);
    return counts;
}

void report(const std::string& folder, const Scene& scene, const std::vector<Way>& ways, int frames,
            const std::vector<int>& same) {
    const Counts c = countScene(*scene.importedScene);
    std::printf("scene %s: %u meshes, %u triangles, %u lines, %u points, %u polygons, %u vertices,\n"
                "  %u materials, %zu textures, %u nodes %u levels deep\n",
                folder.c_str(), c.meshes, c.triangles, c.lines, c.points, c.polygons, c.vertices,
                scene.importedScene->mNumMaterials, scene.textureByPath.size(), c.nodes, c.depth);
    std::printf("scene frame (drawSceneFrame + glFinish) at %dx%d, %d frames over %.0f s of show time, ms:\n",
                width, height, frames, showLength);
    std::printf("  %-26s %8s %8s %8s %10s %14s\n", "", "p10", "median", "p90", "x floor",
                "same picture");
    // ways[2] is the vertex-array floor; every median is divided by it, so the floor's own row
    // reads 1.00.
    const double floor = spreadOf(ways[2].milliseconds).median;
    for (size_t k = 0; k < ways.size(); ++k) {
        const Spread s = spreadOf(ways[k].milliseconds);
        // Column text: the first way is the reference, ways below same.size() show matches out of
        // pictureChecks, and the rest, never compared, show a dash.
        const std::string agreed = k == 0            ? "reference"
                                   : k < same.size() ? std::to_string(same[k]) + "/" + std::to_string(pictureChecks)
                                                     : "-";
        std::printf("  %-26s %8.2f %8.2f %8.2f %10.2f %14s\n", ways[k].name, s.p10, s.median, s.p90,
                    s.median / floor, agreed.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [FRAMES]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const int frames = argc > 2 ? std::atoi(argv[2]) : 300;
    // The scene and its textures are then found by paths relative to the folder.
    if (chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "cannot enter %s\n", folder.c_str());
        return 1;
    }
    platformSetDesktopSize(width, height);
    platformAnswerMessageBoxes({IDYES});  // windowed when the display has no such mode
    if (!openGlWindow(width, height)) return 1;
    Scene* scene = new Scene();
    if (!scene->loadFailure.empty() || !scene->importedScene->mCameras) {
        std::fprintf(stderr, "cannot load %s/scene.fbx: %s\n", folder.c_str(), scene->loadFailure.c_str());
        return 1;
    }
    // Two separate frames, so the floor and the empty way each keep their own scene clock.
    VertexArrayFrame arrays(*scene);
    VertexArrayFrame empty(*scene);
    // Order matters: ways[0] is the picture reference, ways[2] is the floor in report, and
    // samePictures compares only the first three, leaving out the empty frame.
    std::vector<Way> ways{sceneWay("immediate (reference)", *scene, true),
                          sceneWay("recorded (the program)", *scene, false),
                          arrayWay("vertex arrays (floor)", arrays, true),
                          arrayWay("empty frame", empty, false)};
    measure(ways, frames);
    const std::vector<int> same = samePictures(ways, 3);
    report(folder, *scene, ways, frames, same);
    closeGlWindow();
    return 0;
}
