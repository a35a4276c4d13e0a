// vortiq-preview: the show in a window, on a clock its author controls.

#include "preview/options.h"
#include "preview/preview_clock.h"
#include "preview/preview_window.h"
#include "preview/show_player.h"
#include "window/gl_window.h"

#include "platform/file_system.h"
#include "platform/win32.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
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

struct Preview {
    PreviewClock clock;
    ShowPlayer show;
    std::string sceneProblem;
    bool musicProblem = false;
    LARGE_INTEGER frequency{};
    LARGE_INTEGER anchorCount{};  // when the running clock was last at anchorTime
    double anchorTime = 0.0;
    bool redraw = true;

    double now() {
        LARGE_INTEGER count;
        QueryPerformanceCounter(&count);
        return static_cast<double>(count.QuadPart - anchorCount.QuadPart) / static_cast<double>(frequency.QuadPart);
    }

    // The clock has been set: the running clock goes on from here, and the music with it.
    void restartFrom(double seconds) {
        QueryPerformanceCounter(&anchorCount);
        anchorTime = seconds;
        show.placeMusic(seconds, !clock.paused);
        redraw = true;
    }

    void reload() {
        std::string failure;
        sceneProblem = show.loadScene(&failure) ? "" : "scene.fbx: " + failure;
        musicProblem = !show.loadMusic();
        show.placeMusic(clock.time, !clock.paused);
        restartFrom(clock.time);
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
        case PreviewCommand::reload: reload(); return;
        case PreviewCommand::overlay: redraw = true; return;
        }
        if (clock.paused && wasPaused) {
            redraw = true;  // the music waits, silent, for the clock to run again
            return;
        }
        restartFrom(clock.time);
    }

    // The running clock moves with the performance counter; a loop or the show's end may stop it.
    void run() {
        if (clock.paused) return;
        if (runTo(clock, anchorTime + now())) restartFrom(clock.time);
        if (clock.paused) show.placeMusic(clock.time, false);
        redraw = true;
    }

    std::string title() const {
        std::string text = "vortiq-preview " + clockText(clock.time) + (clock.paused ? " paused" : " playing");
        if (clock.looping) text += " loop " + clockText(clock.loopStart) + "-" + clockText(clock.loopEnd);
        if (!sceneProblem.empty()) text += " - " + sceneProblem;
        if (musicProblem) text += " - vortiq.ogg cannot be played";
        return text;
    }
};

int runPreview(const PreviewOptions& options) {
    if (const std::string problem = enterShow(options); !problem.empty()) return complain(problem);
    if (!openPreviewWindow(options.width, options.height)) return exitFailed;

    Preview preview;
    preview.clock.paused = options.paused;
    jumpTo(preview.clock, options.at);
    QueryPerformanceFrequency(&preview.frequency);
    preview.reload();

    std::vector<PreviewCommand> commands;
    std::string shownTitle;
    while (pumpPreviewMessages(commands)) {
        for (PreviewCommand command : commands) preview.apply(command);
        commands.clear();
        if (takePreviewResize()) {
            preview.show.resized();
            preview.redraw = true;
        }
        preview.run();
        if (!previewWindowActive() || !preview.redraw) {
            Sleep(idleWait);
            continue;
        }
        preview.show.draw(preview.clock.time);
        SwapBuffers(glWindow.deviceContext);
        preview.redraw = false;
        const std::string title = preview.title();
        if (title != shownTitle) setPreviewTitle(title);
        shownTitle = title;
    }
    closePreviewWindow();
    return exitDone;
}

}  // namespace

int main(int argc, char** argv) {
    const ParsedPreviewOptions parsed = parsePreviewOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) return complain(parsed.error);
    if (parsed.options.help) {
        std::fputs(previewUsageText().c_str(), stdout);
        return exitDone;
    }
    if (parsed.options.version) {
        std::printf("vortiq-preview %s\n", VORTIQ_VERSION);
        return exitDone;
    }
    return runPreview(parsed.options);
}
