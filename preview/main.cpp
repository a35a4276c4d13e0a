// vortiq-preview: the show in a window, on a clock its author controls.

#include "preview/folder_watch.h"
#include "preview/options.h"
#include "preview/overlay.h"
#include "preview/preview_clock.h"
#include "preview/preview_window.h"
#include "preview/reload_queue.h"
#include "preview/show_player.h"
#include "preview/timeline.h"
#include "window/gl_window.h"

#include "platform/file_system.h"
#include "platform/gl.h"
#include "platform/heap_use.h"
#include "platform/win32.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int exitDone = 0;
constexpr int exitFailed = 2;
constexpr DWORD idleWait = 10;  // milliseconds between looks at the keys while nothing moves

int complain(const std::string& message) {
    std::fprintf(stderr, "vortiq-preview: %s\n", message.c_str());
    return exitFailed;
}

bool hasScene(const std::string& folder) {
    for (std::string name : folderEntries(folder)) {
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (name == "scene.fbx" && isRegularFile(folder + "/" + name)) return true;
    }
    return false;
}

// Whichever letter case the folder gives the scene's name.
std::string installedShow() {
    const std::string folder = programFolder();
#ifdef INSTALLED_SHOW_FROM_TOOL
    return folder + "/" INSTALLED_SHOW_FROM_TOOL;
#else
    return folder;
#endif
}

// The show's folder, entered; an empty message when it was.
std::string enterShow(const PreviewOptions& options) {
    std::string folder = options.showDir;
    if (folder.empty()) {
        folder = hasScene(".") ? std::string(".") : installedShow();
        if (folder != "." && !hasScene(folder)) {
            return "no scene.fbx in " + workingFolder() + ", and no show installed in " + folder;
        }
    }
    if (!enterFolder(folder)) return "cannot enter the show folder " + folder;
    if (!hasScene(".")) return "no scene.fbx in " + workingFolder();
    return "";
}

std::string clockText(double seconds) {
    const long long millis = std::llround(seconds * 1000.0);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld.%03lld", millis / 60000, millis / 1000 % 60, millis % 1000);
    return text;
}

// The drawing thread's share of a reload (uploads, recording meshes) done between two frames: as
// long as the last two frames took, so that a heavy scene's is done in a frame or two instead of
// crawling along 12 ms a frame, and never so long that the picture stalls.
double reloadStepBudget(double frameCost) { return std::clamp(2.0 * frameCost, 0.012, 0.12); }

// Frames come at most 60 a second, the show's own rate: where the display does not pace the swap,
// more would only take the processor from the loader and the music.
double restAfterFrame(double frameCost) { return std::max(1.0 / previewFramesPerSecond - frameCost, 0.0); }

// While the loader reads, a frame is followed by a rest as long as itself: drawing a heavy scene
// would otherwise slow the import by half on two cores. Frames stay about 0.16 s apart at most.
double restWhileReading(double frameCost) {
    constexpr double longestInterval = 0.16;
    return std::max(restAfterFrame(frameCost), std::min(frameCost, longestInterval - frameCost));
}

// The GL objects alive in the context, counted by name, the names of the scene's textures and the
// heap in use, for tests that look for leaks and for textures made again.
std::string glObjectCounts(const std::vector<unsigned>& textureNames) {
    constexpr GLuint highestName = 1 << 16;
    int textures = 0, lists = 0;
    for (GLuint name = 1; name < highestName; ++name) {
        textures += glIsTexture(name) ? 1 : 0;
        lists += glIsList(name) ? 1 : 0;
    }
    std::string names;
    for (unsigned name : textureNames) names += " " + std::to_string(name);
    return "; GL objects: " + std::to_string(textures) + " textures, " + std::to_string(lists) + " lists; texture names:" +
           names + "; heap in use: " + std::to_string(heapBytesInUse()) + " bytes";
}

struct Preview {
    PreviewClock clock;
    ShowPlayer show;
    ReloadQueue reloads;
    FolderWatch watch;
    Timeline timeline;
    LARGE_INTEGER frequency{};
    LARGE_INTEGER anchorCount{};  // when the running clock was last at anchorTime
    double anchorTime = 0.0;
    double frameCost = 0.0;
    bool overlay = false;
    bool redraw = true;
    // For tests: the GL objects alive after each reload, and every new title on standard error
    // (under Wine the title cannot be read from outside the program).
    bool countGlObjects = std::getenv("VORTIQ_PREVIEW_COUNT_GL_OBJECTS") != nullptr;
    bool tellTitles = std::getenv("VORTIQ_PREVIEW_TELL_TITLES") != nullptr;
    // For tests and benchmarks: when each frame was presented.
    bool tellFrames = std::getenv("VORTIQ_PREVIEW_TELL_FRAMES") != nullptr;

    double seconds() const {
        LARGE_INTEGER count;
        QueryPerformanceCounter(&count);
        return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
    }

    // The clock has been set: the running clock goes on from here, and the music with it.
    void restartFrom(double time) {
        QueryPerformanceCounter(&anchorCount);
        anchorTime = time;
        show.placeMusic(time, !clock.paused);
        redraw = true;
    }

    // A reload is told once its picture is on the screen: the time given runs from its start to there.
    struct Report {
        std::string what;
        double since;
    };
    std::vector<Report> reports;

    void report(const std::string& what, double since) { reports.push_back({what, since}); }

    void tellReports() {
        for (const Report& r : reports) {
            const long long millis = std::llround((seconds() - r.since) * 1000.0);
            std::fprintf(stderr, "vortiq-preview: %s, shown %lld ms after it began%s\n", r.what.c_str(), millis,
                         countGlObjects ? glObjectCounts(show.textureNames()).c_str() : "");
        }
        reports.clear();
    }

    void reloadMusic() {
        const double began = seconds();
        if (show.loadMusic()) {
            report("vortiq.ogg loaded", began);
            timeline.musicChanged("vortiq.ogg");
            restartFrom(clock.time);
        } else {
            report("kept the last good music: " + show.musicProblem(), began);
        }
        redraw = true;
    }

    void reloadAll() {
        reloads.ask({}, true, seconds());
        reloadMusic();
    }

    // A finished save of any of the files reloads what it belongs to.
    void lookAtFiles() {
        std::vector<std::string> changed;
        if (!watch.look(seconds(), changed)) return;
        const auto music = std::find(changed.begin(), changed.end(), "vortiq.ogg");
        if (music != changed.end()) {
            reloadMusic();
            changed.erase(music);
        }
        if (!changed.empty()) reloads.ask(changed, false, seconds());
    }

    void moveReloadOn(double budget) {
        const std::string told = reloads.moveOn(show, budget);
        if (told.empty()) return;
        report(told, reloads.since());
        watch.watch(show.fileNames());
        redraw = true;
    }

    void apply(PreviewCommand command) {
        const bool wasPaused = clock.paused;
        switch (command) {
        case PreviewCommand::playPause:
            clock.paused = !clock.paused;
            if (!clock.paused && clock.time >= showEnd) jumpTo(clock, 0.0);
            break;
        case PreviewCommand::back1: jumpBy(clock, -1.0); break;
        case PreviewCommand::on1: jumpBy(clock, 1.0); break;
        case PreviewCommand::back10: jumpBy(clock, -10.0); break;
        case PreviewCommand::on10: jumpBy(clock, 10.0); break;
        case PreviewCommand::toStart: jumpTo(clock, 0.0); break;
        case PreviewCommand::toFadeOut: jumpTo(clock, fadeOutAt); break;
        case PreviewCommand::frameBack: if (!stepFrame(clock, -1)) return; break;
        case PreviewCommand::frameOn: if (!stepFrame(clock, 1)) return; break;
        case PreviewCommand::loopStart: setLoopStart(clock); redraw = true; return;
        case PreviewCommand::loopEnd: setLoopEnd(clock); redraw = true; return;
        case PreviewCommand::loopToggle: clock.looping = !clock.looping; redraw = true; return;
        case PreviewCommand::reload: reloadAll(); return;
        case PreviewCommand::overlay: overlay = !overlay; redraw = true; return;
        }
        if (clock.paused && wasPaused) {
            redraw = true;  // the music waits, silent, for the clock to run again
            return;
        }
        restartFrom(clock.time);
    }

    // The timeline holds the clock under the pointer, the music silent, until the drag is let go.
    void point(const PointerEvent& event) {
        const int width = static_cast<int>(glWindow.width), height = static_cast<int>(glWindow.height);
        switch (timeline.take(event, clock, overlay, width, height)) {
        case TimelineEffect::none: return;
        case TimelineEffect::held: show.placeMusic(clock.time, false); break;
        case TimelineEffect::letGo: restartFrom(clock.time); break;
        case TimelineEffect::stepped: break;
        }
        redraw = true;
    }

    // The running clock moves with the performance counter; a loop or the show's end may stop it.
    void run() {
        if (clock.paused || timeline.dragging()) return;
        LARGE_INTEGER count;
        QueryPerformanceCounter(&count);
        const double elapsed = static_cast<double>(count.QuadPart - anchorCount.QuadPart) / static_cast<double>(frequency.QuadPart);
        if (runTo(clock, anchorTime + elapsed)) restartFrom(clock.time);
        if (clock.paused) show.placeMusic(clock.time, false);
        redraw = true;
    }

    std::vector<std::string> problems() const {
        std::vector<std::string> all;
        if (!show.sceneProblem().empty()) all.push_back(show.sceneProblem());
        for (const std::string& problem : show.textureProblems()) all.push_back(problem);
        if (!show.musicProblem().empty()) all.push_back(show.musicProblem());
        return all;
    }

    std::string title() const {
        std::string text = "vortiq-preview " + clockText(clock.time) + (clock.paused ? " paused" : " playing");
        if (clock.looping) text += " loop " + clockText(clock.loopStart) + "-" + clockText(clock.loopEnd);
        for (const std::string& problem : problems()) text += " - " + problem;
        return text;
    }

    void drawOverlays() const {
        const int width = static_cast<int>(glWindow.width);
        const int height = static_cast<int>(glWindow.height);
        std::vector<OverlayLine> lines;
        for (const std::string& problem : problems()) lines.push_back({problem, true});
        drawOverlay(lines, OverlayCorner::bottom, width, height, overlay ? timelineHeight : 0);
        if (!overlay) return;
        timeline.draw(clock, width, height);
        char cost[48];
        std::snprintf(cost, sizeof cost, "frame %.1f ms", frameCost * 1000.0);
        lines = {{clockText(clock.time) + (clock.paused ? " paused" : " playing")},
                 {cost},
                 {"loop " + clockText(clock.loopStart) + "-" + clockText(clock.loopEnd) + (clock.looping ? " on" : " off")},
                 {show.sceneProblem().empty() ? "scene.fbx: " + std::to_string(show.meshCount()) + " meshes"
                                              : show.sceneProblem(),
                  !show.sceneProblem().empty()},
                 {"textures: " + std::to_string(show.textureCount()) + " in use"}};
        for (const std::string& problem : show.textureProblems()) lines.push_back({problem, true});
        lines.push_back({show.musicProblem().empty() ? "vortiq.ogg: in use" : show.musicProblem(), !show.musicProblem().empty()});
        drawOverlay(lines, OverlayCorner::top, width, height);
    }

    void drawFrame() {
        const double began = seconds();
        show.draw(clock.time);
        drawOverlays();
        SwapBuffers(glWindow.deviceContext);
        frameCost = seconds() - began;
        if (tellFrames) std::fprintf(stderr, "vortiq-preview: frame presented at %.6f s, show time %.3f\n", seconds(), clock.time);
        redraw = false;
        tellReports();
    }
};

int runPreview(const PreviewOptions& options) {
    if (const std::string problem = enterShow(options); !problem.empty()) return complain(problem);
    if (!openPreviewWindow(options.width, options.height)) return exitFailed;

    Preview preview;
    preview.clock.paused = options.paused;
    jumpTo(preview.clock, options.at);
    QueryPerformanceFrequency(&preview.frequency);
    // The first version is waited for: there is nothing to show until it is read.
    preview.reloadAll();
    while (preview.reloads.underWay() || preview.show.staging()) {
        preview.moveReloadOn(1e9);
        if (preview.reloads.loaderBusy()) Sleep(1);
    }
    preview.restartFrom(preview.clock.time);

    std::vector<PreviewCommand> commands;
    std::string shownTitle;
    while (pumpPreviewMessages(commands)) {
        for (PreviewCommand command : commands) preview.apply(command);
        commands.clear();
        for (const PointerEvent& event : takePointerEvents()) preview.point(event);
        if (preview.timeline.takeLoudness()) preview.redraw = true;
        if (takePreviewResize()) {
            preview.show.resized();
            preview.redraw = true;
        }
        preview.lookAtFiles();
        preview.moveReloadOn(reloadStepBudget(preview.frameCost));
        preview.run();
        if (!previewWindowActive() || !preview.redraw) {
            if (!preview.show.staging()) Sleep(idleWait);
            continue;
        }
        preview.drawFrame();
        if (preview.reloads.loaderReading()) {
            preview.reloads.waitForLoad(restWhileReading(preview.frameCost));  // ends early once the load is in
        } else {
            Sleep(static_cast<DWORD>(restAfterFrame(preview.frameCost) * 1000.0));
        }
        const std::string title = preview.title();
        if (title != shownTitle) {
            setPreviewTitle(title);
            if (preview.tellTitles) std::fprintf(stderr, "title: %s\n", title.c_str());
        }
        shownTitle = title;
    }
    // An import cannot be stopped: its thread is left to the process's end, which must not wait
    // for it nor unwind the libraries under it.
    const bool loaderEnded = preview.reloads.finish();
    closePreviewWindow();
    if (!loaderEnded) {
        std::fflush(nullptr);
        std::_Exit(exitDone);
    }
    return exitDone;
}

}  // namespace

int main(int argc, char** argv) {
    const ParsedPreviewOptions parsed = parsePreviewOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) return complain(parsed.error);
    if (answerToolQuestion(parsed.options.question, previewUsageText(), "vortiq-preview " VORTIQ_VERSION)) {
        return exitDone;
    }
    return runPreview(parsed.options);
}
