// vortiq-capture: runs the show's own WinMain on an offscreen GL context with a clock that moves
// one frame at a time, and writes every presented frame, with the music as heard, to a video.

#include "capture/audio_track.h"
#include "capture/child_process.h"
#include "capture/contact_sheet.h"
#include "capture/frame_recorder.h"
#include "capture/frame_writer.h"
#include "capture/options.h"
#include "capture/pending_file.h"
#include "capture/png_file.h"
#include "capture/progress_line.h"
#include "capture/video_encoder.h"

#include "platform/audio_control.h"
#include "platform/linux/control.h"
#include "platform/win32.h"

#include <IL/il.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>

namespace {

constexpr int exitDone = 0;
constexpr int exitFailed = 2;

int complain(std::string message) {
    std::replace(message.begin(), message.end(), '\n', ' ');
    std::fprintf(stderr, "vortiq-capture: %s\n", message.c_str());
    return exitFailed;
}

bool hasScene(const std::string& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name == "scene.fbx" && entry.is_regular_file(error)) return true;
    }
    return false;
}

// The show installed with the tool, found from where the tool itself is.
std::string installedShow() {
    std::error_code error;
    const std::filesystem::path tool = std::filesystem::read_symlink("/proc/self/exe", error);
    return (tool.parent_path() / INSTALLED_SHOW_FROM_TOOL).lexically_normal().string();
}

// Everything the run writes, each under a hidden name until it is complete.
struct Outputs {
    OutputFolder framesFolder;  // first, so it is left last, when the files in it are settled
    std::deque<PendingFile> frameFiles;
    bool mp4 = false;
    std::string framesDir;
    WorkFolder work;       // the MP4's picture stream and sound track before they are joined
    PendingFile video;     // the MP4
    PendingFile soundFile; // audio.wav beside PNG frames
    AudioTrack soundTrack;
    std::string soundDestination;  // the MP4, or audio.wav beside the frames
    VideoEncoder encoder;
    PendingFile still;
    PendingFile sheetFile;
    std::unique_ptr<ContactSheet> sheet;
};

bool openSoundTrack(Outputs& outputs, const std::string& path, const std::string& destination, std::string* error) {
    outputs.soundDestination = destination;
    if (outputs.soundTrack.open(path, error)) return true;
    *error = "cannot write " + destination + ": " + *error;
    return false;
}

bool reserveOutputs(const CaptureOptions& options, Outputs& outputs, std::string* error) {
    if (options.still) return outputs.still.reserve(options.out, error);
    if (!options.sheet.empty()) {
        if (!outputs.sheetFile.reserve(options.sheet, error)) return false;
        outputs.sheet = std::make_unique<ContactSheet>(options.width, options.height);
    }
    if (!options.out.empty()) {
        outputs.mp4 = true;
        return outputs.work.create(options.out, error) && outputs.video.reserve(options.out, error) &&
               openSoundTrack(outputs, outputs.work.file("sound.wav"), options.out, error) &&
               outputs.encoder.start(outputs.work, options.out, options.width, options.height, options.fps, error);
    }
    if (!options.framesDir.empty()) {
        outputs.framesDir = options.framesDir;
        return outputs.framesFolder.open(options.framesDir, error) &&
               outputs.soundFile.reserve(options.framesDir + "/audio.wav", error) &&
               openSoundTrack(outputs, outputs.soundFile.path(), outputs.soundFile.destination(), error);
    }
    return true;
}

volatile sig_atomic_t stoppedBy = SIGINT;

void onInterrupt(int signal) {
    stoppedBy = signal;
    interruptCapture();
}

// Ctrl+C, or a stop asked with SIGTERM (kill, timeout, a service manager), closes the show after
// the current frame and keeps what was written; a second one ends the tool at once.
void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);  // a failed encoder shows as a failed write instead
}

// As a shell reports a run ended by a signal: 130 after Ctrl+C, 143 after SIGTERM.
int interruptedExit() { return 128 + stoppedBy; }

// The program runs as it would on a desktop of the chosen size, with no device to play on. Off
// screen its message boxes cannot be shown: each one takes its default answer, No or OK.
void prepareProgram(const CaptureOptions& options) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
    ilInit();
    platformSetDesktopSize(options.width, options.height);
    audioUseOfflineOutput();
}

void reportUnshownBoxes() {
    for (const ShownMessageBox& box : platformShownMessageBoxes()) {
        if (box.outcome != MessageBoxOutcome::notShown) continue;
        std::fprintf(stderr,
                     "vortiq-capture: the show's message box \"%s\" could not be shown off screen; "
                     "it took the answer %s\n",
                     box.caption.c_str(), box.answer == IDNO ? "No" : "OK");
    }
}

std::string programFailure() {
    const auto& boxes = platformShownMessageBoxes();
    if (boxes.empty()) return "the show ended without drawing a frame";
    return "the show failed: " + boxes.back().text;
}

std::string timeText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

// Finishes each output that got frames; an interrupted run keeps what it has.
int finishOutputs(const CaptureOptions& options, Outputs& outputs, const FrameWriter& writer,
                  const FrameRecorder& recorder) {
    const bool interrupted = captureInterrupted();
    std::string error;
    const bool hasVideo = outputs.mp4 || !outputs.framesDir.empty();
    if (hasVideo && writer.videoFrames() > 0) {
        if (!outputs.soundTrack.close()) {
            return complain("cannot write " + outputs.soundDestination + ": " + outputs.soundTrack.failure());
        }
        if (outputs.mp4 && !outputs.encoder.finish(outputs.work.file("sound.wav"), outputs.video.path(), &error)) {
            return complain(error);
        }
        for (PendingFile& frame : outputs.frameFiles) {
            if (!frame.commit(&error)) return complain(error);
        }
        if (!(outputs.mp4 ? outputs.video : outputs.soundFile).commit(&error)) return complain(error);
    } else if (hasVideo && !interrupted) {
        return complain("the show ended at " + timeText(recorder.lastTime()) + ", before --from " +
                        timeText(options.from));
    }
    if (options.still) {
        if (recorder.stillTaken()) {
            if (!outputs.still.commit(&error)) return complain(error);
        } else if (!interrupted) {
            return complain("the show ended at " + timeText(recorder.lastTime()) + ", before --still " +
                            timeText(*options.still));
        }
    }
    if (outputs.sheet && !outputs.sheet->empty()) {
        if (!savePng(outputs.sheet->compose(), outputs.sheetFile.path(), &error)) {
            return complain("cannot write " + options.sheet + ": " + error);
        }
        if (!outputs.sheetFile.commit(&error)) return complain(error);
    }
    return interrupted ? interruptedExit() : exitDone;
}

RecordingPlan planOf(const CaptureOptions& options) {
    RecordingPlan plan;
    plan.width = options.width;
    plan.height = options.height;
    plan.fps = options.fps;
    plan.video = (!options.out.empty() && !options.still) || !options.framesDir.empty();
    plan.from = options.from;
    plan.to = options.to;
    if (options.still) plan.stillFrame = std::llround(*options.still * options.fps);
    plan.sheet = !options.sheet.empty();
    return plan;
}

int capture(CaptureOptions options) {
    const std::string startFolder = std::filesystem::current_path().string();
    for (std::string* path : {&options.out, &options.framesDir, &options.sheet}) {
        if (!path->empty()) *path = absoluteFrom(startFolder, *path);
    }
    if (!options.out.empty() && !options.still && !programOnPath("ffmpeg")) {
        return complain("ffmpeg, the video encoder, is not on PATH (install it, or use --frames DIR)");
    }
    if (options.showDir.empty() && !hasScene(".")) {
        const std::string installed = installedShow();
        if (!hasScene(installed)) {
            return complain("no scene.fbx in " + startFolder + ", and no show installed in " + installed);
        }
        options.showDir = installed;
    }
    if (!options.showDir.empty() && chdir(options.showDir.c_str()) != 0) {
        return complain("cannot enter the show folder " + options.showDir + ": " + std::strerror(errno));
    }
    if (!hasScene(".")) return complain("no scene.fbx in " + std::filesystem::current_path().string());

    Outputs outputs;
    std::string error;
    if (!reserveOutputs(options, outputs, &error)) return complain(error);

    installSignalHandlers();
    prepareProgram(options);
    FrameOutputs frameOutputs;
    frameOutputs.fps = options.fps;
    frameOutputs.encoder = outputs.mp4 ? &outputs.encoder : nullptr;
    frameOutputs.framesDir = outputs.framesDir;
    frameOutputs.frameFiles = &outputs.frameFiles;
    frameOutputs.soundTrack = &outputs.soundTrack;
    frameOutputs.soundDestination = outputs.soundDestination;
    frameOutputs.still = &outputs.still;
    frameOutputs.sheet = outputs.sheet.get();
    FrameWriter writer(frameOutputs);
    ProgressLine progress;
    FrameRecorder recorder(planOf(options), writer, progress);

    char commandLine[] = "";
    WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOW);

    writer.finish();
    progress.end();
    reportUnshownBoxes();
    if (!recorder.failure().empty()) return complain(recorder.failure());
    if (writer.failed()) return complain(writer.failureMessage());
    if (recorder.framesShown() == 0) return captureInterrupted() ? interruptedExit() : complain(programFailure());
    return finishOutputs(options, outputs, writer, recorder);
}

}  // namespace

int main(int argc, char** argv) {
    const ParsedOptions parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) return complain(parsed.error);
    if (answerToolQuestion(parsed.options.question, usageText(), "vortiq-capture " VORTIQ_VERSION)) return exitDone;
    return capture(parsed.options);
}
