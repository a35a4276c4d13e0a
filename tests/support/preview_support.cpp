/*
 * Runs the preview natively as a child program on a private X server, with its audio sent to a
 * disk file, and drives and inspects its window through XScreen. The constructor must find the
 * window before the other session methods are used; finish ends the program. Free functions run
 * the capture tool through the shell for reference frames, decode the show's music and the raw
 * recording to interleaved stereo, and find where in the music a recorded stretch lies by sample
 * differences.
 */
#include "tests/support/preview_support.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

PreviewSession::PreviewSession(const std::string& folder, const std::vector<std::string>& arguments,
                               const std::string& recording, const std::string& errors,
                               const std::vector<std::string>& environment)
    : RunningPreview(20.0) {
    // Without a server, screen and program stay null and window 0, so started() is false.
    if (!server.running()) return;
    screen = std::make_unique<XScreen>(server.display());
    std::vector<std::string> command = {VORTIQ_BINARY_DIR "/preview/vortiq-preview"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // SDL's disk audio driver writes the mixed music as raw samples to `recording`, which
    // readRecording reads back.
    std::vector<std::string> variables = {"DISPLAY=" + server.display(), "SDL_VIDEODRIVER=x11",
                                          "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + recording};
    variables.insert(variables.end(), environment.begin(), environment.end());
    program = std::make_unique<ChildProgram>(command, folder, variables, "", errors);
    // Waits up to 30 s for a window whose title begins with the program's name.
    window = screen->findWindowTitledFrom("vortiq-preview", 30.0);
}

std::string PreviewSession::titleText() const { return screen->titleOf(window); }

void PreviewSession::press(unsigned long keySym, int times) const {
    for (int i = 0; i < times; ++i) screen->pressKey(keySym);
}

Picture PreviewSession::picture() const {
    const WindowPicture shot = screen->picture(window);
    Picture picture;
    picture.width = shot.width;
    picture.height = shot.height;
    for (std::uint32_t pixel : shot.pixels) {
        // Each pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte
        // is dropped.
        picture.rgb.push_back(static_cast<std::uint8_t>(pixel >> 16));
        picture.rgb.push_back(static_cast<std::uint8_t>(pixel >> 8));
        picture.rgb.push_back(static_cast<std::uint8_t>(pixel));
    }
    return picture;
}

std::vector<double> PreviewSession::meanColour() const {
    const Picture seen = picture();
    std::vector<double> mean(3, 0.0);
    for (size_t i = 0; i < seen.rgb.size(); ++i) mean[i % 3] += seen.rgb[i];
    // The divisor is at least 1, so an empty picture gives zeros rather than dividing by zero.
    for (double& channel : mean) channel /= std::max<size_t>(1, seen.rgb.size() / 3);
    return mean;
}

long PreviewSession::residentKiB() const {
    std::ifstream status("/proc/" + std::to_string(program->processId()) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The line reads "VmRSS:" and then a padded number and unit; stol skips the spaces and
        // stops at the unit. The result is -1 when no such line is read, as when the process has
        // gone.
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

int PreviewSession::finish() {
    if (!program) return -1;
    // Escape is pressed only when the window was found; otherwise the wait alone decides.
    if (window) screen->pressKey(0xff1b);  // Escape
    const int code = program->waitForExit(30.0);
    // Resetting the program makes any later call return -1.
    program.reset();
    return code;
}

void PreviewWorkTest::SetUp() {
    const std::string suite = testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
    // The process id keeps test processes running the same suite at once out of each other's
    // folders.
    work = std::filesystem::temp_directory_path() / ("vortiq-" + suite + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(work);
}

void PreviewWorkTest::TearDown() { std::filesystem::remove_all(work); }

void BundledShowPreviewTest::SetUp() {
    // Checked before the base SetUp, so no work folder is made for a show that was not built.
    ASSERT_EQ(access((showFolder + "/scene.fbx").c_str(), R_OK), 0) << "the show has not been built";
    PreviewWorkTest::SetUp();
}

bool looks(const std::vector<double>& colour, Hue hue) {
    const double r = colour[0], g = colour[1], b = colour[2];
    switch (hue) {
    // The hue's channel must pass 20 and exceed twice each other channel, e.g. (40, 15, 10) is
    // red. Grey needs every channel within a factor of 1.2.
    case Hue::red: return r > 20 && r > 2 * g && r > 2 * b;
    case Hue::green: return g > 20 && g > 2 * r && g > 2 * b;
    case Hue::blue: return b > 20 && b > 2 * r && b > 2 * g;
    case Hue::grey: return r > 20 && std::max({r, g, b}) < 1.2 * std::min({r, g, b});
    }
    return false;
}

std::string describe(const std::vector<double>& colour) {
    std::ostringstream text;
    text << "mean colour " << colour[0] << ", " << colour[1] << ", " << colour[2];
    return text.str();
}

namespace {

bool runCapture(const std::string& arguments) {
    // Video and audio go to SDL's offscreen and dummy drivers and all output is discarded; only an
    // exit status of 0 counts as success.
    const std::string command = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" VORTIQ_BINARY_DIR
                                "/capture/vortiq-capture' " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

std::string sizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace

bool captureFrames(const std::string& folder, int width, int height, double from, double to, const std::string& frames) {
    char range[96];
    // Times are given to four decimals, e.g. 1.5 becomes 1.5000.
    std::snprintf(range, sizeof range, " --fps 60 --from %.4f --to %.4f", from, to);
    return runCapture("--show '" + folder + "' --size " + sizeText(width, height) + range + " --frames '" + frames + "'");
}

bool captureStill(const std::string& folder, int width, int height, double still, const std::string& png) {
    char at[48];
    std::snprintf(at, sizeof at, " --fps 60 --still %.4f", still);
    return runCapture("--show '" + folder + "' --size " + sizeText(width, height) + at + " --out '" + png + "'");
}

Picture captureFrame(const std::string& frames, long long frame) {
    char name[32];
    // Five-digit, zero-padded names, e.g. frame 42 is frame_00042.png.
    std::snprintf(name, sizeof name, "/frame_%05lld.png", frame);
    return loadPng(frames + name);
}

std::vector<float> decodeMusic(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // An empty vector when libsndfile cannot open the file.
    if (!file) return {};
    std::vector<float> read(static_cast<size_t>(info.frames) * info.channels);
    sf_readf_float(file, read.data(), info.frames);
    sf_close(file);
    std::vector<float> stereo;
    for (sf_count_t i = 0; i < info.frames; ++i) {
        // The first and last channel of each frame make the stereo pair, so mono gives the same
        // sample twice and six channels give channels 0 and 5.
        stereo.push_back(read[static_cast<size_t>(i * info.channels)]);
        stereo.push_back(read[static_cast<size_t>(i * info.channels + info.channels - 1)]);
    }
    return stereo;
}

std::vector<float> readRecording(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    // The size is taken from the end position, so trailing bytes short of a whole float are
    // dropped.
    std::vector<float> samples(static_cast<size_t>(in.tellg()) / sizeof(float));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    return samples;
}

Alignment align(const std::vector<float>& recording, size_t at, const std::vector<float>& music, long long near,
                long long around) {
    constexpr size_t span = 2048;
    Alignment best;
    // A recording too short to hold 2048 frames from `at` gives frame -1.
    if ((at + span) * 2 > recording.size()) return best;
    for (long long candidate = std::max(0LL, near - around); candidate <= near + around; ++candidate) {
        // Candidates stop once the music runs out, and the search starts no earlier than frame 0.
        if (static_cast<size_t>(candidate + span) * 2 > music.size()) break;
        double sum = 0.0;
        // The sum stops early once its mean can no longer beat the best so far. Since the error
        // starts at 1.0, a match is taken only with a mean difference below 1.
        for (size_t i = 0; i < span * 2 && sum < best.error * span * 2; ++i) {
            sum += std::fabs(recording[at * 2 + i] - music[static_cast<size_t>(candidate) * 2 + i]);
        }
        if (sum / (span * 2) < best.error) best = {candidate, sum / (span * 2)};
    }
    return best;
}

HeardPreview hearPreview(const std::string& music, const std::string& recording) {
    HeardPreview heard{decodeMusic(music), readRecording(recording), {}};
    // musicRate / 10 is 4410 frames of silence.
    heard.starts = soundStarts(heard.recording, musicRate / 10);
    return heard;
}

Alignment musicHeardFrom(const std::vector<float>& recording, size_t at, const std::vector<float>& music,
                         long long expected, const std::string& what) {
    // 4 * 8192 = 32768 frames, about 0.74 s at 44.1 kHz, either side of `expected`.
    const Alignment found = align(recording, at, music, expected, 4 * deviceBufferFrames);
    std::printf("%s: music frame %lld for the picture's %lld (error %.6f)\n", what.c_str(), found.frame, expected,
                found.error);
    return found;
}

std::vector<size_t> soundStarts(const std::vector<float>& recording, size_t gap) {
    std::vector<size_t> starts;
    // Starting at `gap` counts the first sound as a start, even at frame 0.
    size_t silent = gap;
    for (size_t frame = 0; frame * 2 + 1 < recording.size(); ++frame) {
        // A frame is quiet only when both samples are exactly zero.
        const bool quiet = recording[frame * 2] == 0.0f && recording[frame * 2 + 1] == 0.0f;
        if (!quiet && silent >= gap) starts.push_back(frame);
        silent = quiet ? silent + 1 : 0;
    }
    return starts;
}

void expectMusicAfterTheDragFrom(const std::string& music, const std::string& recording, double seconds,
                                 double largestError, const std::string& what) {
    const auto [decoded, sound, starts] = hearPreview(music, recording);
    ASSERT_FALSE(decoded.empty());
    ASSERT_GE(starts.size(), 2u) << "the music did not stop for the drag and start again after it";
    // 30.5 s, for example, gives frame 1,345,050.
    const auto expected = static_cast<long long>(std::llround(seconds * musicRate));
    // starts[1] is the sound after the drag's silence; starts[0] is the music before it.
    const Alignment after = musicHeardFrom(sound, starts[1], decoded, expected, what);
    EXPECT_LT(after.error, largestError);
    EXPECT_LE(std::llabs(after.frame - expected), deviceBufferFrames);
}
