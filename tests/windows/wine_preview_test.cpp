// vortiq-preview.exe from the zip under Wine: keys reach the capture tool's frames with the music
// at the picture's time, and a scene saved over the one shown, cut short, then good again, is
// reloaded at the same time with the last good show kept in between. Inside Wine's desktop the
// title cannot be read from outside, so the preview tells its titles on standard error.

#include "tests/support/box_show.h"
#include "tests/windows/screen.h"
#include "tests/windows/windows_program.h"
#include "tests/windows/wine_session.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <sndfile.h>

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
constexpr int rate = 44100;
constexpr long long bufferFrames = 1024;
constexpr double sameFrame = 6.0;

std::string clockText(double seconds) {
    const long long millis = std::llround(seconds * 1000.0);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld.%03lld", millis / 60000, millis / 1000 % 60, millis % 1000);
    return text;
}

class WinePreview {
public:
    WinePreview(const std::string& programFolder, const std::vector<std::string>& arguments, const std::string& work)
        : errors(work + "/preview-errors.txt"), recording(work + "/preview-sound.raw") {
        std::vector<std::string> command = {"wine", programFolder + "/vortiq-preview.exe"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        std::vector<std::string> environment = wineSessionEnvironment();
        environment.insert(environment.end(), {"VORTIQ_PREVIEW_TELL_TITLES=1", "SDL_AUDIODRIVER=disk",
                                               "SDL_DISKAUDIOFILE=" + windowsPath(recording)});
        program = std::make_unique<ChildProgram>(command, programFolder, environment, "", errors);
    }

    std::string title() const {
        std::ifstream in(errors);
        std::string last;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("title: ", 0) == 0) last = line.substr(7);
        }
        return last;
    }

    bool waitForTitle(const std::string& text, double seconds = 30.0) const {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        do {
            if (title().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        } while (Clock::now() < deadline);
        return false;
    }

    double time() const {
        int minutes = 0, seconds = 0, millis = 0;
        if (std::sscanf(title().c_str(), "vortiq-preview %d:%d.%d", &minutes, &seconds, &millis) != 3) return -1.0;
        return minutes * 60.0 + seconds + millis / 1000.0;
    }

    void press(const XScreen& screen, unsigned long keySym, int times = 1) const {
        for (int i = 0; i < times; ++i) screen.pressKey(keySym);
    }

    int finish(const XScreen& screen) {
        screen.pressKey(XK_Escape);
        return program->waitForExit(30.0);
    }

    const std::string errors;
    const std::string recording;

private:
    std::unique_ptr<ChildProgram> program;
};

// The screenshot's best match for a frame at the window's inside: Wine places the window at the
// top left, its frame around the inside.
double differenceOnScreen(const Picture& shot, const Picture& frame) {
    double best = 255.0;
    for (int top = 0; top <= 48; ++top) {
        for (int left = 0; left <= 16; ++left) {
            Picture crop;
            crop.width = width;
            crop.height = height;
            for (int y = 0; y < height; ++y) {
                const auto row = shot.rgb.begin() + ((top + y) * shot.width + left) * 3;
                crop.rgb.insert(crop.rgb.end(), row, row + width * 3);
            }
            best = std::min(best, meanDifference(shrunk(crop, 8), shrunk(frame, 8)));
        }
    }
    return best;
}

Picture frameAt(const std::string& frames, double seconds) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%05lld.png", std::llround(seconds * 60.0));
    return loadPng(frames + name);
}

std::vector<float> readSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::vector<float> samples(static_cast<size_t>(in.tellg()) / sizeof(float));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    return samples;
}

std::vector<float> decodeMusic(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return {};
    std::vector<float> read(static_cast<size_t>(info.frames) * info.channels);
    sf_readf_float(file, read.data(), info.frames);
    sf_close(file);
    std::vector<float> stereo;
    for (sf_count_t i = 0; i < info.frames; ++i) {
        stereo.push_back(read[static_cast<size_t>(i * info.channels)]);
        stereo.push_back(read[static_cast<size_t>(i * info.channels + info.channels - 1)]);
    }
    return stereo;
}

class WinePreviewTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(sessionValue("WINEPREFIX").empty()) << "no Wine session (wine_session_start makes it)";
        ASSERT_TRUE(zip.problem.empty()) << zip.problem;
        ASSERT_TRUE(fs::exists(zip.programFolder + "/vortiq-preview.exe")) << "the zip holds no vortiq-preview.exe";
        ASSERT_TRUE(screen.open());
    }

    UnpackedZip zip;
    XScreen screen{sessionValue("DISPLAY")};
};


// The mean colour of a patch well inside the preview's picture, wherever Wine's frame puts it.
std::vector<double> centreColour(const XScreen& screen) {
    const Picture shot = screenshot(screen);
    std::vector<double> mean(3, 0.0);
    int count = 0;
    for (int y = 100; y < 160; ++y) {
        for (int x = 150; x < 250; ++x, ++count) {
            for (int c = 0; c < 3; ++c) mean[c] += shot.rgb[static_cast<size_t>((y * shot.width + x) * 3 + c)];
        }
    }
    for (double& channel : mean) channel /= count;
    return mean;
}

bool greenish(const std::vector<double>& c) { return c[1] > 20 && c[1] > 2 * c[0] && c[1] > 2 * c[2]; }
bool greyish(const std::vector<double>& c) { return c[0] > 20 && std::max({c[0], c[1], c[2]}) < 1.2 * std::min({c[0], c[1], c[2]}); }

bool waitForColour(const XScreen& screen, bool (*wanted)(const std::vector<double>&), double seconds = 30.0) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    do {
        if (wanted(centreColour(screen))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    return false;
}

void writeOver(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(WinePreviewTest, KeysReachTheCaptureToolsFramesAndTheMusicStartsAtThePicturesTime) {
    WinePreview preview(zip.programFolder, {"--paused", "--at", "60", "--size", "384x216"}, zip.work);
    ASSERT_TRUE(preview.waitForTitle("01:00.000 paused", 60.0)) << preview.title();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    struct Seen {
        double time;
        Picture screen;
    };
    std::vector<Seen> seen;
    auto look = [&](double time) {
        ASSERT_TRUE(preview.waitForTitle(clockText(time) + " paused")) << "wanted " << clockText(time) << ", the title is "
                                                                       << preview.title();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        seen.push_back({time, screenshot(screen)});
    };
    preview.press(screen, XK_Right, 7);
    look(67.0);
    preview.press(screen, XK_period, 3);
    look(67.05);
    preview.press(screen, XK_Prior);
    ASSERT_TRUE(preview.waitForTitle("00:57.050 paused")) << preview.title();
    preview.press(screen, XK_Next);
    preview.press(screen, XK_Left);
    look(66.05);

    preview.press(screen, XK_space);
    ASSERT_TRUE(preview.waitForTitle("playing"));
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (preview.time() < 66.8 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    preview.press(screen, XK_space);
    ASSERT_TRUE(preview.waitForTitle("paused"));
    EXPECT_EQ(preview.finish(screen), 0);

    const std::string frames = zip.work + "/frames";
    const std::string capture = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" VORTIQ_BINARY_DIR
                                "/capture/vortiq-capture' --show '" + zip.programFolder + "' --size 384x216 --fps 60 "
                                "--from 65.0 --to 68.1 --frames '" + frames + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(capture.c_str()), 0);
    for (const Seen& s : seen) {
        const Picture frame = frameAt(frames, s.time);
        ASSERT_GT(frame.width, 0);
        const double difference = differenceOnScreen(s.screen, frame);
        // A second away the picture is another: the comparison tells frames apart.
        const double elsewhere = differenceOnScreen(s.screen, frameAt(frames, s.time < 67.0 ? s.time + 1.0 : s.time - 1.0));
        std::printf("%.3f s under Wine: mean difference from the capture tool's frame %.2f, from the frame a second away %.2f\n",
                    s.time, difference, elsewhere);
        EXPECT_LT(difference, sameFrame) << "at " << clockText(s.time);
        EXPECT_GT(elsewhere, 2.0 * difference + 1.0) << "at " << clockText(s.time);
    }

    const std::vector<float> music = decodeMusic(zip.programFolder + "/vortiq.ogg");
    const std::vector<float> sound = readSamples(preview.recording);
    size_t start = 0;
    while (start * 2 + 1 < sound.size() && sound[start * 2] == 0.0f && sound[start * 2 + 1] == 0.0f) ++start;
    ASSERT_LT((start + 4096) * 2, sound.size()) << "no music was recorded";
    const long long expected = std::llround(66.05 * rate);
    long long found = -1;
    double error = 1.0;
    for (long long candidate = expected - 4 * bufferFrames; candidate <= expected + 4 * bufferFrames; ++candidate) {
        double sum = 0.0;
        for (size_t i = 0; i < 4096 && sum < error * 4096; ++i) {
            sum += std::fabs(sound[start * 2 + i] - music[static_cast<size_t>(candidate) * 2 + i]);
        }
        if (sum / 4096 < error) {
            error = sum / 4096;
            found = candidate;
        }
    }
    std::printf("under Wine the music started at frame %lld for the picture's %lld (error %.6f)\n", found, expected, error);
    EXPECT_LT(error, 1e-3);
    EXPECT_LE(std::llabs(found - expected), bufferFrames);
}

TEST_F(WinePreviewTest, ASceneSavedOverTheShownOneIsShownAndABrokenOneKeepsTheLastGood) {
    const fs::path show = fs::path(zip.work) / "show";
    ASSERT_TRUE(writeBoxShow(show.string(), {1.0f, 1.0f, 1.0f}));
    fs::copy_file(zip.programFolder + "/vortiq.ogg", show / "vortiq.ogg");
    WinePreview preview(zip.programFolder, {"--at", "30", "--size", "384x216", windowsPath(show.string())}, zip.work);
    ASSERT_TRUE(preview.waitForTitle("playing", 60.0)) << preview.title();
    ASSERT_TRUE(waitForColour(screen, greyish));

    const fs::path scratch = fs::path(zip.work) / "scratch";
    ASSERT_TRUE(writeBoxShow(scratch.string(), {0.2f, 1.0f, 0.2f}));
    const std::string green = readBytes(scratch / "scene.fbx");
    const double before = preview.time();
    writeOver(show / "scene.fbx", green);
    ASSERT_TRUE(waitForColour(screen, greenish));
    EXPECT_GT(preview.time(), before);

    preview.press(screen, XK_space);
    ASSERT_TRUE(preview.waitForTitle("paused"));
    const double stopped = preview.time();
    writeOver(show / "scene.fbx", green.substr(0, green.size() / 2));
    ASSERT_TRUE(preview.waitForTitle(" - scene.fbx: ")) << preview.title();
    EXPECT_TRUE(greenish(centreColour(screen)));

    ASSERT_TRUE(writeBoxShow(scratch.string(), {1.0f, 1.0f, 1.0f}));
    writeOver(show / "scene.fbx", readBytes(scratch / "scene.fbx"));
    ASSERT_TRUE(waitForColour(screen, greyish));
    EXPECT_EQ(preview.title().find("scene.fbx"), std::string::npos) << preview.title();
    EXPECT_EQ(preview.time(), stopped);
    EXPECT_EQ(preview.finish(screen), 0);
}
