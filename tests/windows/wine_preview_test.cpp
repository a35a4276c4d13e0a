// vortiq-preview.exe from the zip under Wine: keys reach the capture tool's frames with the music
// at the picture's time; a scene or a texture saved over the one shown, broken, then good again,
// is reloaded at the same time with the last good show kept in between; new music plays at the
// picture's time; a hundred reloads leave the memory and GL objects where the first left them; and
// the timeline works by mouse: clicks, the wheel and a drag, and the music's loudness drawn.
// Inside Wine's desktop the title cannot be read from outside, so the preview tells its titles on
// standard error.

#include "tests/support/box_show.h"
#include "tests/support/preview_files.h"
#include "tests/support/preview_stress_show.h"
#include "tests/support/preview_support.h"
#include "tests/support/screen.h"
#include "tests/windows/windows_program.h"
#include "tests/windows/wine_session.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int width = 384;
constexpr int height = 216;

// The preview under Wine, on the session's screen; its titles read from its standard error.
class WinePreview : public RunningPreview {
public:
    // Builds the command as Wine's loader for the exe followed by the exe and the test's
    // arguments, so the arguments reach the Windows program unchanged. The environment is the
    // session's own plus three variables: one has the preview tell its titles, and two point SDL's
    // disk audio driver at `recording`. Then come any variables the test asks for, which are
    // appended last. Standard error goes to `errors`, which `titleText` and the tests' line counts
    // read.
    WinePreview(const XScreen& desktop, const std::string& programFolder, const std::vector<std::string>& arguments,
                const std::string& work, const std::vector<std::string>& asked = {})
        : RunningPreview(30.0), errors(work + "/preview-errors.txt"), recording(work + "/preview-sound.raw"),
          screen(desktop) {
        const std::string exe = programFolder + "/vortiq-preview.exe";
        std::vector<std::string> command = {wineLoaderFor(exe), exe};
        command.insert(command.end(), arguments.begin(), arguments.end());
        std::vector<std::string> environment = wineSessionEnvironment();
        // SDL's disk audio driver writes the mixed sound to the file named by SDL_DISKAUDIOFILE.
        // The program runs under Wine, so the name is given as a Windows path.
        environment.insert(environment.end(), {"VORTIQ_PREVIEW_TELL_TITLES=1", "SDL_AUDIODRIVER=disk",
                                               "SDL_DISKAUDIOFILE=" + windowsPath(recording)});
        environment.insert(environment.end(), asked.begin(), asked.end());
        program = std::make_unique<ChildProgram>(command, programFolder, environment, "", errors);
    }

    // Reads the whole error file on every call and keeps the last line that starts with "title: ",
    // dropping those 7 characters. It returns an empty string until the first title is told.
    std::string titleText() const override {
        std::ifstream in(errors);
        std::string last;
        for (std::string line; std::getline(in, line);) {
            // rfind with position 0 can match only at the start, so this is a prefix test.
            if (line.rfind("title: ", 0) == 0) last = line.substr(7);
        }
        return last;
    }

    // The resident memory in KiB of the program: Wine's loader turns the process started into the
    // program's own, which /proc tells of as of any other. -1 when it runs something else.
    long residentKiB() const {
        // Wine's loader takes over the started process, so its id is the program's. The cmdline
        // check returns -1 while that process runs anything other than vortiq-preview.exe.
        const fs::path process = "/proc/" + std::to_string(program->processId());
        if (readBytes(process / "cmdline").find("vortiq-preview.exe") == std::string::npos) return -1;
        const std::string status = readBytes(process / "status");
        const size_t at = status.find("VmRSS:");
        // stol skips the blanks after "VmRSS:" and stops at the unit: "VmRSS:   123456 kB" gives
        // 123456. It returns -1 when the field is absent.
        return at == std::string::npos ? -1 : std::stol(status.substr(at + 6));
    }

    // Each press goes through the X screen, one key at a time, `times` times.
    void press(unsigned long keySym, int times = 1) const override {
        for (int i = 0; i < times; ++i) screen.pressKey(keySym);
    }

    // The whole screen: Wine places the window within it.
    Picture picture() const override { return screenshot(screen); }

    // Escape is the preview's way out here. The exit code is whatever waitForExit gives within 30
    // seconds, and every test expects 0.
    int finish() {
        screen.pressKey(XK_Escape);
        return program->waitForExit(30.0);
    }

    // Public so the tests can count lines in it; it holds the titles and the preview's other told
    // lines.
    const std::string errors;
    // The raw sound SDL's disk driver wrote; the tests read it as interleaved stereo floats.
    const std::string recording;

private:
    // A reference: the XScreen must outlive the preview, as the fixture's member does in every
    // test.
    const XScreen& screen;
    // Made at the end of the constructor body, after the command and environment are complete.
    std::unique_ptr<ChildProgram> program;
};

// The screenshot's best match for a frame at the window's inside: Wine places the window at the
// top left, its frame around the inside.
double differenceOnScreen(const Picture& shot, const Picture& frame) {
    // Starts at 255, the largest mean difference 8-bit channels can have. The loop tries the
    // inside at every offset from 0 to 16 across and 0 to 48 down, 17 × 49 = 833 crops, and keeps
    // the lowest difference. The shot must therefore be at least 400 × 264 pixels.
    double best = 255.0;
    for (int top = 0; top <= 48; ++top) {
        for (int left = 0; left <= 16; ++left) {
            Picture crop;
            crop.width = width;
            crop.height = height;
            for (int y = 0; y < height; ++y) {
                // Three bytes a pixel: row `top + y` of the shot, starting `left` pixels in.
                const auto row = shot.rgb.begin() + ((top + y) * shot.width + left) * 3;
                crop.rgb.insert(crop.rgb.end(), row, row + width * 3);
            }
            // Both pictures are shrunk by 8 before they are compared, so a pixel's worth of blur
            // or scaling under Wine counts for little.
            best = std::min(best, meanDifference(shrunk(crop, 8), shrunk(frame, 8)));
        }
    }
    return best;
}

// Frame numbers are at 60 a second, rounded: 66.05 s gives frame 3963. The capture runs use --fps
// 60 to match.
Picture frameAt(const std::string& frames, double seconds) { return captureFrame(frames, std::llround(seconds * 60.0)); }

// The recorded frames compared with the music, and where in the music they were found.
constexpr size_t matched = 2048;
// frame -1 with error 1.0 means no candidate has been taken yet. Any candidate with a mean sample
// difference under 1.0 replaces it.
struct Match {
    long long frame = -1;
    double error = 1.0;  // mean difference of a sample
};

// Where in `music` the `matched` recorded frames from `from` best fit, the music's frames `first`
// to `last` tried.
Match findInMusic(const std::vector<float>& sound, size_t from, const std::vector<float>& music, long long first,
                  long long last) {
    Match best;
    // Interleaved stereo: `matched` frames are twice as many samples.
    const size_t samples = matched * 2;
    // The first candidate is clamped to 0, so callers may pass a second before the music's start.
    for (long long candidate = std::max(0LL, first); candidate <= last; ++candidate) {
        // A candidate is tried only if all its `matched` frames lie inside the music. The loop
        // stops at the first that does not, since later ones reach further still.
        if ((static_cast<size_t>(candidate) + matched) * 2 > music.size()) break;
        double sum = 0.0;
        // The sum stops growing once it reaches the best total so far, because that candidate can
        // no longer win. This keeps the search over a couple of seconds of frames short.
        for (size_t i = 0; i < samples && sum < best.error * samples; ++i) {
            sum += std::fabs(sound[from * 2 + i] - music[static_cast<size_t>(candidate) * 2 + i]);
        }
        // A strict < keeps the earliest of equally good candidates.
        if (sum / samples < best.error) best = {candidate, sum / samples};
    }
    return best;
}

class WinePreviewTest : public testing::Test {
protected:
    void SetUp() override {
        // Each check names what is missing, so a run outside a started Wine session fails with
        // that reason rather than at the first screenshot.
        ASSERT_FALSE(sessionValue("WINEPREFIX").empty()) << "no Wine session (wine_session_start makes it)";
        ASSERT_TRUE(zip.problem.empty()) << zip.problem;
        ASSERT_TRUE(fs::exists(zip.programFolder + "/vortiq-preview.exe")) << "the zip holds no vortiq-preview.exe";
        ASSERT_TRUE(screen.open());
    }

    UnpackedZip zip;
    // Declared after `zip`, and opened in SetUp only after the zip checks pass.
    XScreen screen{sessionValue("DISPLAY")};
};


// The mean colour of a patch well inside the preview's picture, wherever Wine's frame puts it.
std::vector<double> centreColour(const XScreen& screen) {
    // The patch spans 100 × 60 = 6000 pixels, at screen columns 150 to 249 and rows 100 to 159.
    // With the inside anywhere within the offsets the other searches allow (up to 16 across, 48
    // down), it stays inside the 384 × 216 picture.
    const Picture shot = screenshot(screen);
    std::vector<double> mean(3, 0.0);
    int count = 0;
    for (int y = 100; y < 160; ++y) {
        for (int x = 150; x < 250; ++x, ++count) {
            for (int c = 0; c < 3; ++c) mean[c] += shot.rgb[static_cast<size_t>((y * shot.width + x) * 3 + c)];
        }
    }
    // Each channel's sum over all pixels is divided by the count, giving a mean from 0 to 255.
    for (double& channel : mean) channel /= count;
    return mean;
}

// Checks at least once even when `seconds` is 0, then polls every 50 ms until the colour looks
// like `hue` or the deadline passes.
bool waitForColour(const XScreen& screen, Hue hue, double seconds = 30.0) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    do {
        if (looks(centreColour(screen), hue)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    return false;
}

// The timeline's strip in a picture of the window: four pixels a second across its 376 columns,
// 40 rows along the bottom of its 212, the loudness's bars centred on its 24th row.
constexpr int timelineWidth = 376;
constexpr int timelineHeight = 212;
// Row 172: the strip covers rows 172 to 211 of the inside.
constexpr int stripTop = timelineHeight - 40;
// Row 192, halfway down the strip, is where clicks and drags on it are aimed.
constexpr int onStrip = timelineHeight - 20;
// Row 196: originOfStrip subtracts it from a bar's centre to find the inside's top.
constexpr int loudnessMiddle = stripTop + 24;
// Must say the same size as timelineWidth × timelineHeight; it is passed to both the preview and
// the capture tool.
const std::string timelineSize = "376x212";

// Four columns a second: 65.75 s is column 263 and 92 s is column 368. Times from 94 s on fall
// past the strip's 376 columns.
int columnOf(double seconds) { return static_cast<int>(std::lround(seconds * 4.0)); }

// Where the window's inside is on the screen.
struct Origin {
    // -1 in both fields marks an inside not found yet.
    int x = -1, y = -1;
};

// The inside found as a frame of the capture tool's, exactly, pixel by pixel.
Origin originOfFrame(const Picture& shot, const Picture& frame) {
    // Unlike differenceOnScreen, nothing is shrunk here. The offset whose every other row matches
    // the frame best is kept, with a strict < so the first such offset wins.
    Origin best;
    double least = 255.0;
    for (int top = 0; top <= 48; ++top) {
        for (int left = 0; left <= 16; ++left) {
            double sum = 0.0;
            for (int y = 0; y < frame.height; y += 2) {
                const std::uint8_t* seen = &shot.rgb[static_cast<size_t>(((top + y) * shot.width + left) * 3)];
                const std::uint8_t* wanted = &frame.rgb[static_cast<size_t>(y * frame.width * 3)];
                for (int i = 0; i < frame.width * 3; ++i) sum += std::abs(seen[i] - wanted[i]);
            }
            // The divisor is the bytes compared: for the 212-row timeline frame, rows 0, 2 up to
            // 210 are 106 rows.
            const double mean = sum / (frame.width * 3.0 * (frame.height / 2));
            if (mean < least) {
                least = mean;
                best = {left, top};
            }
        }
    }
    return best;
}

// The loudness bars' colour, within 3 on red and green and at least 252 on blue.
bool loudnessColour(const Picture& shot, int x, int y) {
    const std::uint8_t* p = &shot.rgb[static_cast<size_t>((y * shot.width + x) * 3)];
    return std::abs(p[0] - 89) <= 3 && std::abs(p[1] - 191) <= 3 && p[2] >= 252;
}

// The inside found by the strip's loudness over a picture of one colour: its first column holds
// the leftmost bar, centred on the strip's middle row.
Origin originOfStrip(const Picture& shot) {
    // Scans the first 64 columns, rows 0 to 319, for the first column holding the bar colour. A
    // bar from row 230 to 250 in column 5 centres on row 240, which gives the inside at x 5 and y
    // 240 − 196 = 44. It returns {-1, -1} when no column has the colour, and the caller then tries
    // the next screenshot.
    for (int x = 0; x < 64; ++x) {
        int first = -1, last = -1;
        for (int y = 0; y < 320; ++y) {
            if (!loudnessColour(shot, x, y)) continue;
            if (first < 0) first = y;
            last = y;
        }
        if (first >= 0) return {x, (first + last) / 2 - loudnessMiddle};
    }
    return {};
}

// How many pixels of each column of the strip are drawn in the loudness's colour.
std::vector<int> loudnessColumns(const Picture& shot, Origin origin) {
    // Rows 172 to 211 are counted, so each column counts from 0 to 40. The bool from
    // loudnessColour adds 0 or 1.
    std::vector<int> counts(timelineWidth, 0);
    for (int y = stripTop; y < timelineHeight; ++y) {
        for (int x = 0; x < timelineWidth; ++x) counts[static_cast<size_t>(x)] += loudnessColour(shot, origin.x + x, origin.y + y);
    }
    return counts;
}

}  // namespace

TEST_F(WinePreviewTest, KeysReachTheCaptureToolsFramesAndTheMusicStartsAtThePicturesTime) {
    // The size matches `width` × `height`, which differenceOnScreen crops. Starting at 60 s,
    // paused, gives the title waited for below.
    WinePreview preview(screen, zip.programFolder, {"--paused", "--at", "60", "--size", "384x216"}, zip.work);
    // A 60-second allowance, since Wine's start of the program can be slow.
    ASSERT_TRUE(preview.waitForTitle("01:00.000 paused", 60.0)) << preview.title().text;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // Each look adds the screen's picture together with the time it was taken for. They are all
    // compared with the capture tool's frames once the preview has ended.
    std::vector<Seen> seen;
    auto look = [&](double time) { ASSERT_TRUE(preview.lookPaused(time, 0.3, seen)); };
    ASSERT_TRUE(preview.walkIntoTheCameraPause(0.3, seen));
    preview.press(XK_Prior);
    // Page Up from where the camera pause walk left the preview must land on 57.050 s exactly.
    ASSERT_TRUE(preview.waitForTitle("00:57.050 paused")) << preview.title().text;
    preview.press(XK_Next);
    preview.press(XK_Left);
    look(66.05);

    preview.press(XK_space);
    ASSERT_TRUE(preview.waitForTitle("playing"));
    // Playing goes on until the title passes 66.8 s, bounded at 30 seconds so a stuck clock cannot
    // hang the test. The recording then holds music from 66.05 s onward for the check at the end.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (preview.title().time < 66.8 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    preview.press(XK_space);
    ASSERT_TRUE(preview.waitForTitle("paused"));
    EXPECT_EQ(preview.finish(), 0);

    const std::string frames = zip.work + "/frames";
    // The capture tool runs natively, without a window or sound device, at the preview's size and
    // 60 frames a second. The frames 65.0 to 68.1 s cover every look, and also the frames a second
    // away that are used below.
    const std::string capture = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" VORTIQ_BINARY_DIR
                                "/capture/vortiq-capture' --show '" + zip.programFolder + "' --size 384x216 --fps 60 "
                                "--from 65.0 --to 68.1 --frames '" + frames + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(capture.c_str()), 0);
    for (const Seen& s : seen) {
        const Picture frame = frameAt(frames, s.time);
        ASSERT_GT(frame.width, 0);
        const double difference = differenceOnScreen(s.picture, frame);
        // A second away the picture is another: the comparison tells frames apart.
        const double elsewhere = differenceOnScreen(s.picture, frameAt(frames, s.time < 67.0 ? s.time + 1.0 : s.time - 1.0));
        std::printf("%.3f s under Wine: mean difference from the capture tool's frame %.2f, from the frame a second away %.2f\n",
                    s.time, difference, elsewhere);
        EXPECT_LT(difference, sameFrame) << "at " << clockText(s.time);
        // The true frame must be well apart from the other: with a difference of 2.0, the other
        // frame must differ by more than 5.0.
        EXPECT_GT(elsewhere, 2.0 * difference + 1.0) << "at " << clockText(s.time);
    }

    const std::vector<float> music = decodeMusic(zip.programFolder + "/vortiq.ogg");
    const std::vector<float> sound = readRecording(preview.recording);
    size_t start = 0;
    while (start * 2 + 1 < sound.size() && sound[start * 2] == 0.0f && sound[start * 2 + 1] == 0.0f) ++start;
    ASSERT_LT((start + matched) * 2, sound.size()) << "no music was recorded";
    // The music's frame for 66.05 s, rounded, at the music's rate.
    const long long expected = std::llround(66.05 * musicRate);
    const Alignment found = musicHeardFrom(sound, start, music, expected, "under Wine, played from 66.05 s");
    EXPECT_LT(found.error, 1e-3);
    // The sound may start up to one device buffer from that frame.
    EXPECT_LE(std::llabs(found.frame - expected), deviceBufferFrames);
}

TEST_F(WinePreviewTest, ASceneSavedOverTheShownOneIsShownAndABrokenOneKeepsTheLastGood) {
    const fs::path show = fs::path(zip.work) / "show";
    // The show carries the zip's own music, so it can play.
    ASSERT_TRUE(writeBoxShowWithMusic(show.string(), zip.programFolder + "/vortiq.ogg"));
    WinePreview preview(screen, zip.programFolder, {"--at", "30", "--size", "384x216", windowsPath(show.string())}, zip.work);
    ASSERT_TRUE(preview.waitForTitle("playing", 60.0)) << preview.title().text;
    // The shown box starts white, and in the patch it looks grey.
    ASSERT_TRUE(waitForColour(screen, Hue::grey));

    const fs::path scratch = fs::path(zip.work) / "scratch";
    ASSERT_TRUE(writeBoxShow(scratch.string(), {0.2f, 1.0f, 0.2f}));
    const std::string green = readBytes(scratch / "scene.fbx");
    // Taken while playing, so the title's later time must be past it once the green scene is
    // shown.
    const double before = preview.title().time;
    writeOver(show / "scene.fbx", green);
    ASSERT_TRUE(waitForColour(screen, Hue::green));
    EXPECT_GT(preview.title().time, before);

    preview.press(XK_space);
    ASSERT_TRUE(preview.waitForTitle("paused"));
    const double stopped = preview.title().time;
    // Half the green file stands for a scene caught while it is being written. The title must then
    // name scene.fbx, and the picture must stay green.
    writeOver(show / "scene.fbx", green.substr(0, green.size() / 2));
    ASSERT_TRUE(preview.waitForTitle(" - scene.fbx: ")) << preview.title().text;
    EXPECT_TRUE(looks(centreColour(screen), Hue::green)) << describe(centreColour(screen));

    ASSERT_TRUE(writeBoxShow(scratch.string(), {1.0f, 1.0f, 1.0f}));
    writeOver(show / "scene.fbx", readBytes(scratch / "scene.fbx"));
    ASSERT_TRUE(waitForColour(screen, Hue::grey));
    // Once a good scene is back, the title must no longer name the file.
    EXPECT_EQ(preview.title().text.find("scene.fbx"), std::string::npos) << preview.title().text;
    // The preview was paused before the broken save, so neither reload may move the clock.
    EXPECT_EQ(preview.title().time, stopped);
    EXPECT_EQ(preview.finish(), 0);
}

TEST_F(WinePreviewTest, ATextureSavedOverTheShownOneIsShownAndABrokenOneKeepsTheLastGood) {
    const fs::path show = fs::path(zip.work) / "show";
    ASSERT_TRUE(writeBoxShowWithMusic(show.string(), zip.programFolder + "/vortiq.ogg"));
    WinePreview preview(screen, zip.programFolder, {"--paused", "--at", "30", "--size", "384x216", windowsPath(show.string())},
                        zip.work);
    ASSERT_TRUE(preview.waitForTitle("00:30.000 paused", 60.0)) << preview.title().text;
    ASSERT_TRUE(waitForColour(screen, Hue::grey)) << describe(centreColour(screen));

    // A 4-pixel red image over the white texture turns the box red.
    writeOver(show / "textures/white.png", pngOf(4, 255, 0, 0));
    ASSERT_TRUE(waitForColour(screen, Hue::red)) << describe(centreColour(screen));

    // Caught half-written, or no image at all: the title names the texture, the red box stays.
    const std::string green = pngOf(64, 0, 255, 0);
    const struct {
        const char* what;
        std::string bytes;
    } broken[] = {{"cut short", green.substr(0, green.size() / 2)}, {"not an image", "no picture in here\n"}};
    // Counts of told lines are cumulative over the whole error file, so the n-th broken file waits
    // for the n-th "kept the last good scene" line.
    size_t kept = 0;
    for (const auto& file : broken) {
        writeOver(show / "textures/white.png", file.bytes);
        // The first broken file waits for one such line, the second for two.
        ASSERT_TRUE(waitForLines(preview.errors, "kept the last good scene", ++kept)) << file.what;
        ASSERT_TRUE(preview.waitForTitle(" - textures/white.png: ")) << file.what << ": " << preview.title().text;
        EXPECT_TRUE(looks(centreColour(screen), Hue::red)) << file.what << ": " << describe(centreColour(screen));
    }

    writeOver(show / "textures/white.png", green);
    ASSERT_TRUE(waitForColour(screen, Hue::green)) << describe(centreColour(screen));
    ASSERT_TRUE(preview.waitForTitleWithout("textures/white.png")) << preview.title().text;
    // A prefix test: the title must start with the program's name and the unchanged paused clock.
    EXPECT_EQ(preview.title().text.rfind("vortiq-preview 00:30.000 paused", 0), 0u) << "a reload moved the paused clock";
    EXPECT_EQ(preview.finish(), 0);
}

TEST_F(WinePreviewTest, MusicSavedOverThePlayingOneIsHeardAtThePicturesTime) {
    const fs::path show = fs::path(zip.work) / "show";
    ASSERT_TRUE(writeBoxShowWithMusic(show.string(), zip.programFolder + "/vortiq.ogg"));
    WinePreview preview(screen, zip.programFolder, {"--at", "40", "--size", "384x216", windowsPath(show.string())}, zip.work);
    ASSERT_TRUE(preview.waitForTitle("playing", 60.0)) << preview.title().text;

    const fs::path scratch = fs::path(zip.work) / "scratch";
    fs::create_directories(scratch);
    // The sweep is written as sweep.wav in scratch, which is decoded below to compare with the
    // recording. An empty result means it was not written.
    const std::string sweep = sweepBytes(scratch);
    ASSERT_FALSE(sweep.empty());
    double reloaded = 0.0;
    // Gives back in `reloaded` the picture's time at which the new music was taken.
    ASSERT_TRUE(preview.refusesBrokenMusicThenTakes((show / "vortiq.ogg").string(), sweep, reloaded));
    // Half a second of the new music is played before the pause, so there is enough to match.
    ASSERT_TRUE(preview.waitForTime(reloaded + 0.5));

    // Paused until the recording holds silence after the music, then played on from the paused time.
    preview.press(XK_space);
    ASSERT_TRUE(preview.waitForTitle("paused"));
    const double stopped = preview.title().time;
    // The recording's size now plus two device buffers: frames of two channels of floats. Waiting
    // for the file to grow past this leaves silence in it after the music.
    const auto silentFrom = fs::file_size(preview.recording) + 2 * deviceBufferFrames * 2 * sizeof(float);
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (fs::file_size(preview.recording) < silentFrom && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    preview.press(XK_space);
    ASSERT_TRUE(preview.waitForTitle("playing"));
    ASSERT_TRUE(preview.waitForTime(stopped + 1.0));
    preview.press(XK_space);
    ASSERT_TRUE(preview.waitForTitle("paused"));
    EXPECT_EQ(preview.finish(), 0);

    // The recording: the old music, the new file's from the reload to the pause, silence, and the
    // new file's again from the paused picture's time.
    const std::vector<float> music = decodeMusic((scratch / "sweep.wav").string());
    const std::vector<float> sound = readRecording(preview.recording);
    // A stereo frame counts as silent only when both channels are exactly zero.
    auto silent = [&](size_t frame) { return sound[frame * 2] == 0.0f && sound[frame * 2 + 1] == 0.0f; };
    // The last frame heard before `end`, and the first of the sound running up to it.
    auto lastHeard = [&](size_t end) {
        while (end > 0 && silent(end - 1)) --end;
        // Returns the frame just past the last heard one: with sound up to frame 999 and silence
        // after, any `end` past 999 gives 1000.
        return end;
    };
    // Walks back from `end` until 256 silent frames in a row are found, and returns the first
    // frame after them. With silence at frames 0 to 499 and sound from 500, it returns 500.
    // Shorter gaps do not split the sound. When it reaches frame 0 first, it returns the frame
    // after any leading silence.
    auto runningUpTo = [&](size_t end) {
        size_t begin = end, quiet = 0;
        while (begin > 0 && quiet < 256) {
            --begin;
            quiet = silent(begin) ? quiet + 1 : 0;
        }
        return begin + quiet;
    };
    // Frames are half the samples. secondEnd and secondBegin bound the sound played after the
    // pause; firstEnd ends the sound heard before it.
    const size_t secondEnd = lastHeard(sound.size() / 2);
    const size_t secondBegin = runningUpTo(secondEnd);
    const size_t firstEnd = lastHeard(secondBegin);
    // Both stretches need at least `matched` heard frames for findInMusic and align to compare.
    ASSERT_GT(firstEnd, matched) << "no music before the pause";
    ASSERT_GT(secondEnd, secondBegin + matched) << "no music after the pause";

    // The last `matched` frames before the pause are looked for in the new music. The search runs
    // from one second before the reload's time to one second after the paused time, musicRate
    // frames being a second.
    const Match beforePause = findInMusic(sound, firstEnd - matched, music, std::llround(reloaded * musicRate) - musicRate,
                                          std::llround(stopped * musicRate) + musicRate);
    const long long expected = std::llround(stopped * musicRate);
    // The played-on sound must start at the paused picture's frame, searched within four device
    // buffers either way.
    const Alignment afterPause = align(sound, secondBegin, music, expected, 4 * deviceBufferFrames);
    std::printf("under Wine the new music was reloaded at %.3f s while playing; before the pause at frame %lld the last heard "
                "was its frame %lld (error %.6f); played on, it started at frame %lld (error %.6f)\n",
                reloaded, expected, beforePause.frame + static_cast<long long>(matched), beforePause.error, afterPause.frame,
                afterPause.error);
    EXPECT_LT(beforePause.error, 1e-3) << "the music playing after the reload is not the new file's";
    EXPECT_LT(afterPause.error, 1e-3);
    EXPECT_LE(std::llabs(afterPause.frame - expected), deviceBufferFrames);
}

TEST_F(WinePreviewTest, AHundredReloadsLeaveTheHeapAndGlObjectsWhereTheFirstLeftThem) {
    const fs::path show = fs::path(zip.work) / "show";
    ASSERT_TRUE(writeBoxShowWithMusic(show.string(), zip.programFolder + "/vortiq.ogg"));
    // Textures large enough that one kept per reload would show at once.
    writeOver(show / "textures/white.png", pngOf(512, 255, 255, 255));
    WinePreview preview(screen, zip.programFolder, {"--paused", "--size", "384x216", windowsPath(show.string())}, zip.work,
                        {"VORTIQ_PREVIEW_COUNT_GL_OBJECTS=1"});
    // Counting this first load line makes sure the scene is in before any R is pressed.
    ASSERT_TRUE(waitForLines(preview.errors, "scene.fbx loaded", 1, 60.0));
    ASSERT_TRUE(preview.waitForTitle("paused"));
    // Although named by its count, the loop makes 120 reloads. The printed trend is in bytes,
    // divided by 1024 to give KiB.
    constexpr size_t reloads = 120;
    ASSERT_TRUE(preview.reloadWithR(preview.errors, reloads));
    EXPECT_EQ(preview.finish(), 0);

    const HeapTrend trend = expectSameGlObjectsAndHeapTrend(preview.errors);
    std::printf("under Wine the C runtime's heap in use after the 20th reload %.0f KiB, after the %zuth %.0f KiB: %.2f KiB "
                "more a reload (least squares), readings within %.0f KiB of that line\n",
                trend.first / 1024.0, reloads, trend.last / 1024.0, trend.slope / 1024.0, trend.spread / 1024.0);
    // A zero first reading means the preview told no heap figures, so the slope would say nothing.
    ASSERT_GT(trend.first, 0.0) << "no heap was told";
    // The C runtime's heap, walked: what the program holds, as on Linux. 40 KiB kept a reload
    // would rise 4 MiB over the hundred readings, ten times the bound on the slope.
    EXPECT_LT(trend.slope, 4.0 * 1024.0);
}

class WinePreviewStressTest : public WinePreviewTest {
protected:
    void SetUp() override {
        WinePreviewTest::SetUp();
        // Writes the box show and the stress scene into `show`, with the zip's music; both tests
        // below swap scene.fbx between the two.
        ASSERT_TRUE(writeBoxAndStressShow(zip.work, zip.programFolder + "/vortiq.ogg", show)) << "the shows were not written";
    }

    BoxAndStressShow show;
};

TEST_F(WinePreviewStressTest, TheShowRunsAndAnswersKeysWhileAStressSceneLoadsAndItsFirstFrameIsTheCaptures) {
    // Frame telling lets readReloadRun measure how frames kept coming during the reload.
    WinePreview preview(screen, zip.programFolder, {"--at", "20", "--size", "384x216", windowsPath(show.folder.string())},
                        zip.work, {"VORTIQ_PREVIEW_TELL_FRAMES=1"});
    ASSERT_TRUE(preview.waitForTitle("playing", 60.0)) << preview.title().text;
    // 120 presented frames make sure the show is running before the heavy scene is saved.
    ASSERT_TRUE(waitForLines(preview.errors, "frame presented", 120));

    writeOver(show.folder / "scene.fbx", show.stressScene);
    // The told lines are cumulative, so the stress scene's reload is the second. L is pressed
    // while it is under way.
    ASSERT_TRUE(waitForLines(preview.errors, "reload began", 2));
    preview.press(XK_l);
    // Up to 120 seconds for the heavy import under Wine; on failure the preview's last told line
    // is shown.
    ASSERT_TRUE(waitForLines(preview.errors, "scene.fbx loaded", 2, 120.0)) << lastLine(preview.errors, "vortiq-preview");
    const ReloadRun run = readReloadRun(preview.errors, 2);
    ASSERT_TRUE(run.complete) << "the log does not hold the reload's lines";
    // The time from the reload's start until its scene was shown, in seconds.
    const double reloadLength = run.shownAt - run.beganAt;
    std::printf("under Wine the stress scene loaded in %.0f ms while playing: %zu frames presented meanwhile (the frame "
                "before took %.1f ms), the longest interval %.0f ms\n",
                reloadLength * 1000.0, run.framesDuring, run.frameCostBefore * 1000.0, run.longestInterval * 1000.0);
    // A good share of the frames the reload allows, each frame giving its GL part as long as the
    // two frames before (12 to 120 ms), as natively.
    const double stepBudget = std::clamp(2.0 * run.frameCostBefore, 0.012, 0.12);
    EXPECT_GE(static_cast<double>(run.framesDuring), reloadLength / (run.frameCostBefore + stepBudget) / 8.0);
    EXPECT_TRUE(run.titleWithLoopBeforeShown) << "the key was answered only after the reload";

    preview.press(XK_space);
    ASSERT_TRUE(preview.waitForTitle("paused"));
    // Paused before two more saves, so the stress scene's first picture after them is at this time
    // and can be captured as a still.
    const double stopped = preview.title().time;
    writeOver(show.folder / "scene.fbx", show.boxScene);
    ASSERT_TRUE(waitForLines(preview.errors, "scene.fbx loaded", 3, 120.0));
    writeOver(show.folder / "scene.fbx", show.stressScene);
    ASSERT_TRUE(waitForLines(preview.errors, "scene.fbx loaded", 4, 120.0));
    // A short wait so the picture from the finished load is on the screen before the screenshot.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Picture seen = screenshot(screen);
    EXPECT_EQ(preview.title().time, stopped) << "the reload moved the paused clock";
    EXPECT_NE(preview.title().text.find(" loop "), std::string::npos) << "the reload lost the loop";
    EXPECT_EQ(preview.finish(), 0);

    const fs::path still = fs::path(zip.work) / "still.png";
    // The capture tool renders the same show at the paused time and the same size for comparison.
    ASSERT_TRUE(captureStill(show.folder.string(), width, height, stopped, still.string()));
    const double difference = differenceOnScreen(seen, loadPng(still.string()));
    std::printf("under Wine the stress scene's first frame at %.3f s against the capture's: %.2f\n", stopped, difference);
    EXPECT_LT(difference, sameFrame);
}

TEST_F(WinePreviewStressTest, ASavedTextureReloadsThatTextureAloneAndEscapeDuringAReloadEndsAtOnce) {
    // The stress scene is in place before the preview starts, so its first load is the one
    // measured.
    writeOver(show.folder / "scene.fbx", show.stressScene);
    WinePreview preview(screen, zip.programFolder,
                        {"--paused", "--at", "30", "--size", "384x216", windowsPath(show.folder.string())},
                        zip.work, {"VORTIQ_PREVIEW_COUNT_GL_OBJECTS=1", "VORTIQ_PREVIEW_TELL_FRAMES=1"});
    ASSERT_TRUE(waitForLines(preview.errors, "scene.fbx loaded", 1, 120.0));
    const std::string before = lastLine(preview.errors, "scene.fbx loaded");
    // The number after "shown " in the load line, in milliseconds: "shown 2400" gives 2.4 seconds.
    // stod stops at whatever follows the number.
    const double reloadSeconds = std::stod(before.substr(before.find("shown ") + 6)) / 1000.0;

    writeOver(show.folder / "textures/stress1.ppm", pngOf(16, 255, 0, 255));
    ASSERT_TRUE(waitForLines(preview.errors, "textures/stress1.ppm loaded", 1, 60.0)) << lastLine(preview.errors, "vortiq-preview");
    const std::string after = lastLine(preview.errors, "textures/stress1.ppm loaded");
    // Only the first load's line names scene.fbx. A texture save that read the scene again would
    // add one.
    EXPECT_EQ(countLines(preview.errors, "scene.fbx"), 1u) << "the scene was read again";
    ASSERT_EQ(textureNames(before).size(), 4u) << before;
    ASSERT_EQ(textureNames(after).size(), 4u) << after;
    // At most one of the four texture names may differ between the two load lines: the saved
    // texture's.
    EXPECT_LE(namesChanged(textureNames(before), textureNames(after)), 1u)
        << "textures other than the saved one were made again";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Picture seen = screenshot(screen);
    const fs::path still = fs::path(zip.work) / "still.png";
    // The capture renders the show at 30 s with the new texture, matching the paused preview.
    ASSERT_TRUE(captureStill(show.folder.string(), width, height, 30.0, still.string()));
    const double difference = differenceOnScreen(seen, loadPng(still.string()));
    std::printf("under Wine the picture with the new texture against the capture's: %.2f\n", difference);
    EXPECT_LT(difference, sameFrame);

    // The box, then the stress scene again, and Escape while it is imported.
    writeOver(show.folder / "scene.fbx", show.boxScene);
    ASSERT_TRUE(waitForLines(preview.errors, "scene.fbx loaded", 2, 120.0));
    writeOver(show.folder / "scene.fbx", show.stressScene);
    // The stress scene's reload has begun but not finished when Escape is pressed. The cumulative
    // count includes the reloads before it.
    ASSERT_TRUE(waitForLines(preview.errors, "reload began", 4, 60.0));
    const auto pressed = Clock::now();
    EXPECT_EQ(preview.finish(), 0);
    const double quitSeconds = std::chrono::duration<double>(Clock::now() - pressed).count();
    std::printf("under Wine the stress scene's load took %.2f s; Escape during its reload ended the preview %.2f s later\n",
                reloadSeconds, quitSeconds);
    // A second load line for the box and none for the stress scene: the preview ended before the
    // import finished.
    EXPECT_EQ(countLines(preview.errors, "scene.fbx loaded"), 2u) << "the reload was finished before the preview ended";
    // With a 2.4-second load the preview must end within 3.2 seconds of Escape.
    EXPECT_LT(quitSeconds, reloadSeconds / 2.0 + 2.0) << "the preview waited for the import";
}

TEST_F(WinePreviewTest, TheTimelineByMouseReachesTheCaptureToolsFramesAndTheMusicPicksUpWhereADragIsLetGo) {
    const std::string frames = zip.work + "/frames";
    // Frames from 64.7 to 68.1 s at the timeline's size cover every look, and also the frames a
    // second away.
    const std::string capture = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" VORTIQ_BINARY_DIR
                                "/capture/vortiq-capture' --show '" + zip.programFolder + "' --size " + timelineSize +
                                " --fps 60 --from 64.7 --to 68.1 --frames '" + frames + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(capture.c_str()), 0);
    WinePreview preview(screen, zip.programFolder, {"--paused", "--at", "66", "--size", timelineSize}, zip.work);
    ASSERT_TRUE(preview.waitForTitle("01:06.000 paused", 60.0)) << preview.title().text;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The paused picture at 66 s is matched pixel by pixel against the captured frame, to find the
    // inside before any mouse input.
    const Origin origin = originOfFrame(screenshot(screen), frameAt(frames, 66.0));
    std::printf("under Wine the window's inside is at %d, %d on the screen\n", origin.x, origin.y);
    // Clicks and wheel turns go to the root window, at the inside's position on the screen plus a
    // point in the inside.
    auto click = [&](int x, int y) { screen.click(screen.root(), origin.x + x, origin.y + y); };
    // The wheel is turned at (150, 60) in the inside, above the strip, which starts at row 172.
    auto wheel = [&](int notches) { screen.turnWheel(screen.root(), origin.x + 150, origin.y + 60, notches); };
    preview.press(XK_Tab);

    std::vector<Seen> seen;
    auto look = [&](double time) { ASSERT_TRUE(preview.lookPaused(time, 0.3, seen, true)); };
    // Column 263 on the strip's middle row.
    click(columnOf(65.75), onStrip);
    look(65.75);
    // The looks expect each notch to move a sixtieth of a second: three from 65.75 s reach 65.8 s,
    // and one back gives 65.75 + 2/60 s.
    wheel(3);
    look(65.8);
    wheel(-1);
    look(65.75 + 2.0 / 60.0);
    click(columnOf(67.0), onStrip);
    look(67.0);

    // Played on, then dragged from 20 s to 60 s and held there before it is let go.
    preview.press(XK_space);
    ASSERT_TRUE(preview.waitForTime(67.5));
    // Pressing at column 80 jumps to 20 s while playing.
    screen.buttonDown(screen.root(), origin.x + columnOf(20.0), origin.y + onStrip);
    ASSERT_TRUE(preview.waitForTitle("00:20.000 playing")) << preview.title().text;
    // The pointer moves in 4-second steps, columns 96 to 240, ending on 60 s while the button is
    // still down.
    for (double t = 24.0; t <= 60.0; t += 4.0) screen.pointerTo(screen.root(), origin.x + columnOf(t), origin.y + onStrip);
    ASSERT_TRUE(preview.waitForTitle("01:00.000 playing")) << preview.title().text;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // 400 ms later the title must still read 60 s: held under the pointer, the clock does not run.
    EXPECT_NE(preview.title().text.find("01:00.000 playing"), std::string::npos) << "the clock ran on under the pointer";
    screen.buttonUp();
    // After the button is let go, playing goes on from 60 s.
    ASSERT_TRUE(preview.waitForTime(61.0)) << preview.title().text;
    preview.press(XK_space);
    ASSERT_TRUE(preview.waitForTitle("paused"));
    EXPECT_EQ(preview.finish(), 0);

    for (const Seen& s : seen) {
        const Picture frame = frameAt(frames, s.time);
        ASSERT_GT(frame.width, 0);
        // Copies the inside out of the screenshot at the found origin, row by row, three bytes a
        // pixel.
        const Picture crop = [&] {
            Picture inside{timelineWidth, timelineHeight, {}};
            for (int y = 0; y < timelineHeight; ++y) {
                const auto row = s.picture.rgb.begin() + ((origin.y + y) * s.picture.width + origin.x) * 3;
                inside.rgb.insert(inside.rgb.end(), row, row + timelineWidth * 3);
            }
            return inside;
        }();
        const double difference = meanDifference(shrunk(crop, 8), shrunk(frame, 8));
        // The same one-second-away check as in the first test, shrunk likewise.
        const double elsewhere =
            meanDifference(shrunk(crop, 8), shrunk(frameAt(frames, s.time < 67.0 ? s.time + 1.0 : s.time - 1.0), 8));
        std::printf("%.3f s under Wine by mouse: mean difference from the capture tool's frame %.2f, from the frame a "
                    "second away %.2f\n",
                    s.time, difference, elsewhere);
        EXPECT_LT(difference, sameFrame) << "at " << clockText(s.time);
        EXPECT_GT(elsewhere, 2.0 * difference + 1.0) << "at " << clockText(s.time);
    }

    // The music: silent while the pointer held the picture, then from 60 s within a device buffer.
    expectMusicAfterTheDragFrom(zip.programFolder + "/vortiq.ogg", preview.recording, 60.0, 1e-3,
                                "under Wine, let go at 60 s");
}

TEST_F(WinePreviewTest, TheTimelineDrawsTheMusicsLoudnessAndFollowsTheMusicWhenItIsSavedOver) {
    const fs::path show = fs::path(zip.work) / "show";
    const fs::path scratch = fs::path(zip.work) / "scratch";
    fs::create_directories(scratch);
    ASSERT_TRUE(writeBoxShow(show.string(), {1.0f, 1.0f, 1.0f}));
    // The music for later has a silent stretch from 30 to 60 s. The music the show starts with has
    // none; both are written as Ogg Vorbis into scratch.
    const std::string gap = swellBytes(scratch, 30.0, 60.0);
    writeOver(show / "vortiq.ogg", swellBytes(scratch, 0.0, 0.0));
    ASSERT_FALSE(gap.empty()) << "no Ogg Vorbis written";
    WinePreview preview(screen, zip.programFolder, {"--paused", "--at", "80", "--size", timelineSize, windowsPath(show.string())},
                        zip.work);
    ASSERT_TRUE(preview.waitForTitle("01:20.000 paused", 60.0)) << preview.title().text;
    // Tab comes before the strip is looked for, as in the mouse test.
    preview.press(XK_Tab);

    Origin origin;
    // Polls the screen for up to 30 seconds. It finds the origin once, from the bars, then counts
    // the loudness per column. It returns once column 80 (20 s) has more than one coloured pixel
    // and the stretch from 31 to 59 s is flat exactly when `flat` asks for it. Otherwise it
    // returns the last counts, which are empty if the strip was never found.
    auto strip = [&](bool flat) {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        std::vector<int> counts;
        do {
            const Picture shot = screenshot(screen);
            if (origin.x < 0) origin = originOfStrip(shot);
            if (origin.x >= 0) {
                counts = loudnessColumns(shot, origin);
                // Columns 124 up to, but not including, 236: inside the silent 30 to 60 s with a
                // second's margin on each side.
                const auto [low, high] = std::minmax_element(counts.begin() + columnOf(31.0), counts.begin() + columnOf(59.0));
                if (counts[static_cast<size_t>(columnOf(20.0))] > 1 && (*low == *high) == flat) return counts;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (Clock::now() < deadline);
        return counts;
    };
    const std::vector<int> before = strip(false);
    ASSERT_FALSE(before.empty()) << "no strip found on the screen";
    // Reads the count at a time's column: for 29 s, column 116.
    auto at = [](const std::vector<int>& counts, double t) { return counts[static_cast<size_t>(columnOf(t))]; };
    std::printf("under Wine the strip's loudness at 10, 29, 45, 62 and 92 s: %d %d %d %d %d\n", at(before, 10.0),
                at(before, 29.0), at(before, 45.0), at(before, 62.0), at(before, 92.0));
    // With the first music the bars must grow from 10 s through 29 and 62 to 92 s.
    EXPECT_LT(at(before, 10.0), at(before, 29.0));
    EXPECT_LT(at(before, 29.0), at(before, 62.0));
    EXPECT_LT(at(before, 62.0), at(before, 92.0));

    writeOver(show / "vortiq.ogg", gap);
    // The second load line is the saved music's.
    ASSERT_TRUE(waitForLines(preview.errors, "vortiq.ogg loaded", 2)) << lastLine(preview.errors, "vortiq-preview");
    const std::vector<int> after = strip(true);
    const auto [low, high] = std::minmax_element(after.begin() + columnOf(31.0), after.begin() + columnOf(59.0));
    std::printf("under Wine, silent from 30 to 60 s: %d to %d there, %d at 10 s and %d at 62 s\n", *low, *high,
                at(after, 10.0), at(after, 62.0));
    EXPECT_EQ(*low, *high) << "the silent stretch is not flat";
    // The silent stretch must draw less than the music at 10 s does.
    EXPECT_LT(*high, at(after, 10.0));
    // Outside the silence the bars must stay within one pixel of what the first music drew.
    for (double t : {10.0, 29.0, 62.0, 92.0}) EXPECT_NEAR(at(after, t), at(before, t), 1) << "at " << t << " s";
    EXPECT_EQ(preview.finish(), 0);
}
