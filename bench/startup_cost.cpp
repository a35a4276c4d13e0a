// vortiq-bench-startup FOLDER [RUNS]: the time from process start to the first presented frame of
// the show in FOLDER, split into its phases, beside what each unavoidable phase costs alone.
// Every measurement is a fresh process of this program, started by itself: the whole program
// (WinMain as it is, at 1280x720, ended by Escape after its second frame), the same with the
// meshes left unrecorded and sent vertex by vertex, opening a bare window and GL context, the bare
// import with the program's flags, and the bare decoding and upload of the scene's textures.
// Prints the medians over RUNS rounds.
#include "app/fade_overlay.h"
#include "bench/figures.h"
#include "platform/bass.h"
#include "platform/linux/control.h"
#include "scene/scene.h"
#include "window/gl_window.h"

#include <GL/gl.h>
#include <IL/il.h>
#include <SDL2/SDL.h>
#include <assimp/postprocess.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int width = 1280;
constexpr int height = 720;
constexpr unsigned importFlags = aiProcessPreset_TargetRealtime_Quality | aiProcess_ValidateDataStructure;

// Milliseconds on the monotonic clock, which is shared by the parent and its children.
double nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double spawnedAt = 0.0;  // the parent's clock just before it started this process

// What a child measured, as "name milliseconds" lines on its standard output.
void note(const char* name, double at) { std::printf("%s %.3f\n", name, at); }
void noteSince(const char* name, double from) { note(name, nowMs() - from); }

// ---- probes on the whole program -------------------------------------------------------------
// The program is linked as it is; the linker's --wrap option routes its calls into the phases
// through these probes, which note when each began and ended.

struct Phase {
    double begin = -1.0;
    double end = -1.0;
    double length() const { return end - begin; }
};

Phase desktopPhase, windowPhase, scenePhase, importPhase, texturePhase, meshPhase, musicPhase, swapPhase;
// The first frame's scene and fade, and the same again in the second frame, where the driver
// has already made what they need.
Phase drawPhases[2], fadePhases[2];
double firstFramePresented = -1.0;
bool meshesUnrecorded = false;

template <typename Call>
auto timed(Phase& phase, Call call) {
    const bool first = phase.begin < 0.0;
    const double begin = nowMs();
    auto result = call();
    if (first) phase = {begin - spawnedAt, nowMs() - spawnedAt};
    return result;
}

template <typename Call>
auto timedTwice(Phase (&phases)[2], Call call) {
    return timed(phases[0].begin < 0.0 ? phases[0] : phases[1], call);
}

}  // namespace

extern "C" {
HWND __real__Z16GetDesktopWindowv();
HWND __wrap__Z16GetDesktopWindowv() {
    desktopPhase.begin = nowMs() - spawnedAt;
    return __real__Z16GetDesktopWindowv();
}

BOOL __real__Z13GetWindowRectP14PlatformWindowP4RECT(HWND window, RECT* rect);
BOOL __wrap__Z13GetWindowRectP14PlatformWindowP4RECT(HWND window, RECT* rect) {
    const BOOL got = __real__Z13GetWindowRectP14PlatformWindowP4RECT(window, rect);
    desktopPhase.end = nowMs() - spawnedAt;
    return got;
}

void __real__ZN5SceneC1Ev(Scene* scene);
void __wrap__ZN5SceneC1Ev(Scene* scene) {
    timed(scenePhase, [&] { return (__real__ZN5SceneC1Ev(scene), 0); });
}

bool __real__Z12openGlWindowii(int w, int h);
bool __wrap__Z12openGlWindowii(int w, int h) {
    return timed(windowPhase, [&] { return __real__Z12openGlWindowii(w, h); });
}

const aiScene* __real__ZN6Assimp8Importer8ReadFileEPKcj(Assimp::Importer* importer, const char* file, unsigned flags);
const aiScene* __wrap__ZN6Assimp8Importer8ReadFileEPKcj(Assimp::Importer* importer, const char* file, unsigned flags) {
    return timed(importPhase, [&] { return __real__ZN6Assimp8Importer8ReadFileEPKcj(importer, file, flags); });
}

void __real__ZN5Scene12loadTexturesEv(Scene* scene);
void __wrap__ZN5Scene12loadTexturesEv(Scene* scene) {
    timed(texturePhase, [&] { return (__real__ZN5Scene12loadTexturesEv(scene), 0); });
}

// Unrecorded, the meshes are sent vertex by vertex every frame, as before they were recorded.
void __real__ZN5Scene12recordMeshesEv(Scene* scene);
void __wrap__ZN5Scene12recordMeshesEv(Scene* scene) {
    if (meshesUnrecorded) return;
    timed(meshPhase, [&] { return (__real__ZN5Scene12recordMeshesEv(scene), 0); });
}

void __real__ZN5Scene14drawSceneFrameEf(Scene* scene, float t);
void __wrap__ZN5Scene14drawSceneFrameEf(Scene* scene, float t) {
    timedTwice(drawPhases, [&] { return (__real__ZN5Scene14drawSceneFrameEf(scene, t), glFinish(), 0); });
}

void __real__Z8drawFadeR11FadeOverlayf(FadeOverlay* fade, float t);
void __wrap__Z8drawFadeR11FadeOverlayf(FadeOverlay* fade, float t) {
    timedTwice(fadePhases, [&] { return (__real__Z8drawFadeR11FadeOverlayf(fade, t), glFinish(), 0); });
}

BOOL __real__Z9BASS_InitijjP14PlatformWindowPKv(int device, DWORD frequency, DWORD flags, HWND window,
                                                const void* deviceId);
BOOL __wrap__Z9BASS_InitijjP14PlatformWindowPKv(int device, DWORD frequency, DWORD flags, HWND window,
                                                const void* deviceId) {
    musicPhase.begin = nowMs() - spawnedAt;
    return __real__Z9BASS_InitijjP14PlatformWindowPKv(device, frequency, flags, window, deviceId);
}

BOOL __real__Z16BASS_ChannelPlayji(DWORD handle, BOOL restart);
BOOL __wrap__Z16BASS_ChannelPlayji(DWORD handle, BOOL restart) {
    const BOOL played = __real__Z16BASS_ChannelPlayji(handle, restart);
    musicPhase.end = nowMs() - spawnedAt;
    return played;
}

// The first frame of the show is presented when the swap after its drawing returns; swaps before
// it only show the empty window. Escape ends the show after the second frame.
BOOL __real__Z11SwapBuffersP21PlatformDeviceContext(HDC deviceContext);
BOOL __wrap__Z11SwapBuffersP21PlatformDeviceContext(HDC deviceContext) {
    if (drawPhases[0].end < 0.0 || firstFramePresented >= 0.0) {
        glWindow.keys[VK_ESCAPE] = drawPhases[1].end >= 0.0;
        return __real__Z11SwapBuffersP21PlatformDeviceContext(deviceContext);
    }
    const BOOL swapped = timed(swapPhase, [&] { return __real__Z11SwapBuffersP21PlatformDeviceContext(deviceContext); });
    firstFramePresented = swapPhase.end;
    return swapped;
}
}

namespace {

// Every figure of one run, the parts of the rest included, so their medians can be taken.
int runProgram() {
    const double enteredMain = nowMs() - spawnedAt;
    platformSetDesktopSize(width, height);
    platformAnswerMessageBoxes({IDYES});  // windowed when the display has no such mode
    WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOW);
    const double total = firstFramePresented;
    const double rest = total - windowPhase.length() - importPhase.length() - texturePhase.length();
    const double otherLoading =
        scenePhase.length() - importPhase.length() - texturePhase.length() - meshPhase.length();
    const double known = enteredMain + desktopPhase.length() + meshPhase.length() + otherLoading +
                         drawPhases[0].length() + fadePhases[0].length() + musicPhase.length() +
                         swapPhase.length();
    note("total", total);
    note("window", windowPhase.length());
    note("import", importPhase.length());
    note("textures", texturePhase.length());
    note("rest", rest);
    note("main", enteredMain);
    note("desktop", desktopPhase.length());
    note("meshes", meshPhase.length());
    note("loading", otherLoading);
    note("draw", drawPhases[0].length());
    note("draw2", drawPhases[1].length());
    note("fade", fadePhases[0].length());
    note("fade2", fadePhases[1].length());
    note("music", musicPhase.length());
    note("swap", swapPhase.length());
    note("else", rest - known);
    return total < 0.0 ? 1 : 0;
}

// ---- the phases alone ------------------------------------------------------------------------

SDL_Window* openBareWindow() {
    SDL_Init(SDL_INIT_VIDEO);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_OPENGL);
    if (!window || !SDL_GL_CreateContext(window)) {
        std::fprintf(stderr, "no window or GL context: %s\n", SDL_GetError());
        std::exit(1);
    }
    return window;
}

int runBareWindow() {
    const double begin = nowMs();
    openBareWindow();
    glFinish();
    noteSince("window", begin);
    return 0;
}

int runBareImport() {
    Assimp::Importer importer;
    const double begin = nowMs();
    const aiScene* scene = importer.ReadFile("scene.fbx", importFlags);
    noteSince("import", begin);
    return scene ? 0 : 1;
}

// The files that the materials name as diffuse textures, with '/' for the file's '\'.
std::set<std::string> texturePaths() {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile("scene.fbx", importFlags);
    std::set<std::string> paths;
    for (unsigned m = 0; scene && m < scene->mNumMaterials; ++m) {
        aiString path;
        for (unsigned i = 0; scene->mMaterials[m]->GetTexture(aiTextureType_DIFFUSE, i, &path) == aiReturn_SUCCESS; ++i) {
            std::string file = path.C_Str();
            for (char& c : file) c = c == '\\' ? '/' : c;
            paths.insert(file);
        }
    }
    return paths;
}

int runBareTextures() {
    const std::set<std::string> paths = texturePaths();
    openBareWindow();
    glFinish();
    const double begin = nowMs();
    ilInit();
    for (const std::string& path : paths) {
        const ILuint image = ilGenImage();
        ilBindImage(image);
        ilLoadImage(path.c_str());
        ilConvertImage(IL_RGB, IL_UNSIGNED_BYTE);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, ilGetInteger(IL_IMAGE_WIDTH), ilGetInteger(IL_IMAGE_HEIGHT), 0,
                     GL_RGB, GL_UNSIGNED_BYTE, ilGetData());
    }
    glFinish();
    noteSince("textures", begin);
    note("files", static_cast<double>(paths.size()));
    return 0;
}

int runChild(const std::string& what) {
    if (what == "program") return runProgram();
    if (what == "unrecorded") {
        meshesUnrecorded = true;
        return runProgram();
    }
    if (what == "window") return runBareWindow();
    if (what == "import") return runBareImport();
    if (what == "textures") return runBareTextures();
    return 2;
}

// ---- the parent ------------------------------------------------------------------------------

using Figures = std::map<std::string, std::vector<double>>;

// Starts this program again for one measurement and gathers the lines it prints.
void measureInChild(const std::string& what, const std::string& folder, Figures& figures) {
    int channel[2];
    if (pipe(channel) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, channel[0]);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6f", nowMs());
    std::string self = "/proc/self/exe";
    std::vector<std::string> arguments{self, "--child", what, folder, buffer};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int failed = posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(channel[1]);
    if (failed != 0) std::exit(1);
    FILE* output = fdopen(channel[0], "r");
    char name[64];
    double value = 0.0;
    while (std::fscanf(output, "%63s %lf", name, &value) == 2) figures[what + "." + name].push_back(value);
    std::fclose(output);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the %s measurement failed\n", what.c_str());
        std::exit(1);
    }
}

double median(const Figures& figures, const std::string& key) {
    const auto found = figures.find(key);
    return found == figures.end() ? 0.0 : spreadOf(found->second).median;
}

// The round whose whole start-up took the median time, so that its parts add up to it.
size_t medianRound(const std::vector<double>& totals) {
    std::vector<size_t> rounds(totals.size());
    for (size_t i = 0; i < rounds.size(); ++i) rounds[i] = i;
    std::sort(rounds.begin(), rounds.end(), [&](size_t a, size_t b) { return totals[a] < totals[b]; });
    return rounds[(rounds.size() - 1) / 2];
}

void report(const std::string& folder, const Figures& f, int runs) {
    const size_t round = medianRound(f.at("program.total"));
    const auto of = [&](const std::string& key) { return f.at("program." + key)[round]; };
    const auto row = [&](const char* label, const char* key) { std::printf("  %-48s %8.1f\n", label, of(key)); };
    const auto alone = [&](const char* label, const char* key, const std::string& what) {
        std::printf("  %-48s %8.1f   alone: %7.1f  (%s)\n", label, of(key), median(f, std::string(key) + "." + key),
                    what.c_str());
    };
    const auto twice = [&](const char* label, const char* key) {
        std::printf("  %-48s %8.1f   in frame 2: %5.1f\n", label, of(key), of(std::string(key) + "2"));
    };
    const Spread total = spreadOf(f.at("program.total"));
    const Spread unrecorded = spreadOf(f.at("unrecorded.total"));
    const double floor = median(f, "window.window") + median(f, "import.import") + median(f, "textures.textures");
    std::printf("start-up of %s at %dx%d, ms; the parts are the median round's of %d, those alone medians:\n",
                folder.c_str(), width, height, runs);
    std::printf("  %-48s %8.1f   p10 %5.1f  p90 %5.1f\n", "process start to first frame presented", total.median,
                total.p10, total.p90);
    alone("  window and context", "window", "SDL window + GL context");
    alone("  import", "import", "import with the same flags");
    alone("  textures", "textures",
          "decoding + upload of " + std::to_string(static_cast<int>(median(f, "textures.files"))) + " files");
    row("  the rest", "rest");
    row("    process start to main", "main");
    row("    reading the desktop size", "desktop");
    row("    scene loading besides import and textures", "loading");
    row("    recording the meshes", "meshes");
    row("    music start", "music");
    twice("    first scene frame (drawSceneFrame + glFinish)", "draw");
    twice("    first fade (drawFade + glFinish)", "fade");
    row("    presenting swap", "swap");
    row("    everything else", "else");
    std::printf("  %-48s %8.1f   p10 %5.1f  p90 %5.1f\n", "the same, meshes sent vertex by vertex",
                unrecorded.median, unrecorded.p10, unrecorded.p90);
    std::printf("  %-48s %8.1f\n", "sum of the parts alone", floor);
    std::printf("  %-48s %8.2f\n", "start-up / sum of the parts alone", total.median / floor);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--child") {
        spawnedAt = std::atof(argv[4]);
        if (chdir(argv[3]) != 0) return 1;
        return runChild(argv[2]);
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [RUNS]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    Figures figures;
    for (int i = 0; i < runs; ++i) {
        for (const char* what : {"program", "unrecorded", "window", "import", "textures"}) {
            measureInChild(what, folder, figures);
        }
    }
    report(folder, figures, runs);
    return 0;
}
