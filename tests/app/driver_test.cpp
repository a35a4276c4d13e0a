// The whole program, WinMain, on the real platform layer with a clock the test drives: start-up
// order, the timeline with its fades and music level, and the loop's exits.

#include "platform/audio_control.h"
#include "platform/bass.h"
#include "platform/linux/control.h"
#include "tests/support/test_images.h"
#include "tests/support/working_directory.h"
#include "tools/scene_writer/scene_writer.h"
#include "window/gl_window.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

// A tall white box around the whole camera path, textured white, whose ambient reflectance alone
// saturates the lighting (the importer gives it normals), so the middle of every picture is
// white (255) unless a veil darkens it.
void writeWhiteBoxScene() {
    writeTga("white.tga", 2, 2, Pixels(16, 255));
    sceneWriter::Mesh box;
    const float x0 = -300, x1 = 300, y0 = -1300, y1 = 300, z0 = -300, z1 = 300;
    box.positions = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                     {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    box.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1}, {0, 1}};
    box.polygons = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}};
    box.material = 0;
    sceneWriter::Material white;
    white.name = "white";
    white.diffuseTexture = "white.tga";
    white.ambient = sceneWriter::Vec3{5.0f, 5.0f, 5.0f};
    sceneWriter::Node node;
    node.name = "box";
    node.meshes = {0};
    sceneWriter::Scene scene;
    scene.meshes = {box};
    scene.materials = {white};
    scene.nodes = {node};
    ASSERT_TRUE(sceneWriter::saveFbx(scene, "scene.fbx"));
}

void writeTone(const char* path, double seconds) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> samples(static_cast<size_t>(seconds * 44100) * 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.3f * std::sin(2 * M_PI * 440.0 * (i / 2) / 44100.0);
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / 2));
    sf_close(file);
}

struct DrawnFrame {
    double t;
    int middle;  // red value of the picture's middle pixel
    float musicLevel;
};

// Runs WinMain with a counter of milliseconds: read 0 is the clock's zero, read k the time of
// drawn frame k taken from `frameTimes` (the last one repeating).
class ShowRun {
public:
    std::vector<std::int64_t> frameTimes;
    std::function<void(int drawnFrame)> afterFrame = [](int) {};
    std::function<void()> atClockZero = [] {};

    int exitCode = -1;
    int counterReads = 0;
    std::vector<DrawnFrame> frames;

    void run() {
        audioUseOfflineOutput();
        platformSetClock([this] { return count(); }, 1000);
        platformOnSwap([this](int width, int height) { presented(width, height); });
        exitCode = WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOW);
        platformOnSwap(nullptr);
    }

private:
    bool timedSinceSwap = false;

    std::int64_t count() {
        const int read = counterReads++;
        if (read == 0) {
            atClockZero();
            return 0;
        }
        timedSinceSwap = true;
        return frameTimes[std::min<size_t>(static_cast<size_t>(read - 1), frameTimes.size() - 1)];
    }

    // Swaps not preceded by a clock read are the window's own black frames (opening, resizes).
    void presented(int width, int height) {
        if (!timedSinceSwap) return;
        timedSinceSwap = false;
        unsigned char pixel[3];
        glReadPixels(width / 2, height / 2, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
        const double t = frameTimes[std::min(frames.size(), frameTimes.size() - 1)] / 1000.0;
        frames.push_back({t, pixel[0], audioLevel()});
        afterFrame(static_cast<int>(frames.size()) - 1);
    }
};

int expectedMiddle(double alpha) { return static_cast<int>(std::lround(255.0 * (1.0 - alpha))); }

void pushEvent(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1); }

SDL_Event windowEvent(Uint8 kind) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(platformSdlWindow(glWindow.windowHandle)));
    event.window.event = kind;
    return event;
}

class DriverTest : public testing::Test {
protected:
    TemporaryWorkingDirectory directory;
    void SetUp() override { writeWhiteBoxScene(); }
};

}  // namespace

TEST_F(DriverTest, SceneIsReadBeforeTheClockStartsAndMusicAfter) {
    writeTone("vortiq.ogg", 1.0);
    ShowRun show;
    show.frameTimes = {100, 94100};
    bool texturesLoadedAtZero = false;
    size_t streamsAtZero = 99;
    show.atClockZero = [&] {
        texturesLoadedAtZero = glIsTexture(1) == GL_TRUE;
        streamsAtZero = audioStreamCount();
    };
    show.run();

    EXPECT_TRUE(texturesLoadedAtZero);
    EXPECT_EQ(streamsAtZero, 0u);
    EXPECT_EQ(audioStreamCount(), 1u);  // started afterwards, once
    EXPECT_EQ(show.frames.size(), 2u);
}

// Each row: the frame times in seconds, and what the middle pixel and the music level show.
struct TimelineCase {
    const char* name;
    std::vector<double> times;
    std::vector<double> veils;   // expected veil opacity per drawn frame; 1 is black
    std::vector<float> levels;   // expected music level after each drawn frame
};

void PrintTo(const TimelineCase& c, std::ostream* os) { *os << c.name; }

class TimelineTest : public DriverTest, public testing::WithParamInterface<TimelineCase> {};

TEST_P(TimelineTest, VeilsAndMusicLevelFollowTheTimeline) {
    const TimelineCase& c = GetParam();
    ShowRun show;
    for (double t : c.times) show.frameTimes.push_back(std::llround(t * 1000));
    show.run();

    ASSERT_EQ(show.frames.size(), c.veils.size());
    for (size_t i = 0; i < show.frames.size(); ++i) {
        EXPECT_NEAR(show.frames[i].middle, expectedMiddle(c.veils[i]), 2) << "frame at " << show.frames[i].t;
        EXPECT_NEAR(show.frames[i].musicLevel, c.levels[i], 1e-4) << "frame at " << show.frames[i].t;
    }
    EXPECT_TRUE(platformShownMessageBoxes().empty());
    EXPECT_EQ(platformWindowCount(), 0);  // closed at the end
}

INSTANTIATE_TEST_SUITE_P(
    Shows, TimelineTest,
    testing::Values(
        // The fade-in runs 4 s from its first frame; after 5 s it is no longer drawn at all.
        TimelineCase{"FadeInFromTheFirstFrame",
                     {0, 1, 3, 4, 50, 94.001},
                     {1, 0.75, 0.25, 0, 0, 1},
                     {1, 1, 1, 1, 1, 1}},
        // A frame at exactly 5 s draws no fade-in: started late at 4.5 s it would still veil.
        TimelineCase{"FadeInEndsStrictlyAtFiveSeconds",
                     {4.5, 4.9, 5.0, 94.5},
                     {1, 0.9, 0, 1},
                     {1, 1, 1, 1}},
        // At exactly 90 s neither the fade-out nor the volume starts; its clock starts at its
        // first frame after 90 s. Exactly 94 s does not end the show; the next frame does, black.
        TimelineCase{"FadeOutFromItsFirstFrameAfterNinety",
                     {50, 90.0, 90.5, 92.0, 92.5, 94.0, 94.5, 95.0},
                     {0, 0, 0, 0.375, 0.5, 0.875, 1},
                     {1, 1, 1, 0.625f, 0.5f, 0.125f, 0}},
        TimelineCase{"EndsOnTheFirstFrameAfterNinetyFour",
                     {93.9, 94.0, 94.001},
                     {0, 0.025, 1},
                     {1, 0.975f, 0.97475f}}),
    [](const testing::TestParamInfo<TimelineCase>& p) { return std::string(p.param.name); });

TEST_F(DriverTest, EscapeEndsTheShowWithoutAnotherFrame) {
    ShowRun show;
    show.frameTimes = {10, 20, 30, 40, 50};
    show.afterFrame = [](int frame) {
        if (frame != 2) return;
        SDL_Event press{};
        press.type = SDL_KEYDOWN;
        press.key.keysym.sym = SDLK_ESCAPE;
        pushEvent(press);
    };
    show.run();

    EXPECT_EQ(show.frames.size(), 3u);
    EXPECT_EQ(show.exitCode, VK_ESCAPE);  // the key's message was the last one taken
    EXPECT_EQ(platformWindowCount(), 0);
}

TEST_F(DriverTest, CloseRequestEndsTheShowWithExitCodeZero) {
    ShowRun show;
    show.frameTimes = {10, 20, 30, 40, 50};
    show.afterFrame = [](int frame) {
        if (frame != 1) return;
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        pushEvent(quit);
    };
    show.run();

    EXPECT_EQ(show.frames.size(), 2u);
    EXPECT_EQ(show.exitCode, 0);
    EXPECT_EQ(platformWindowCount(), 0);
}

TEST_F(DriverTest, MinimisedAcrossTheEndTheShowEndsOnRestoreWithOneBlackFrame) {
    ShowRun show;
    show.frameTimes = {50000, 93000, 95000};
    std::thread restorer;
    show.afterFrame = [&](int frame) {
        if (frame != 1) return;
        pushEvent(windowEvent(SDL_WINDOWEVENT_MINIMIZED));
        // The loop spins undrawn while minimised; the window comes back a little later.
        restorer = std::thread([restore = windowEvent(SDL_WINDOWEVENT_RESTORED)]() mutable {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            SDL_PushEvent(&restore);
        });
    };
    show.run();
    restorer.join();

    ASSERT_EQ(show.frames.size(), 3u);
    EXPECT_DOUBLE_EQ(show.frames[2].t, 95.0);
    EXPECT_EQ(show.frames[2].middle, 0);
    EXPECT_EQ(show.counterReads, 4);  // the zero and three frames: nothing was timed while minimised
}

TEST_F(DriverTest, WindowThatCannotOpenReadsNoSceneAndMakesNoSound) {
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, ".", IN_OPEN | IN_ACCESS), 0);
    platformFailNext("RegisterClassA");
    platformAnswerMessageBoxes({IDOK});

    ShowRun show;
    show.frameTimes = {10};
    show.run();

    EXPECT_EQ(show.exitCode, 1);
    char events[4096];
    EXPECT_LE(read(watch, events, sizeof(events)), 0) << "a file of the show was opened";
    close(watch);
    EXPECT_EQ(show.counterReads, 0);
    EXPECT_EQ(audioStreamCount(), 0u);
    float samples[32];
    EXPECT_EQ(audioRenderOffline(samples, 16), 0u);  // the audio output was never started
}

TEST_F(DriverTest, SceneThatCannotBeImportedEndsInAnOrderlyWay) {
    ASSERT_EQ(unlink("scene.fbx"), 0);
    writeTone("vortiq.ogg", 1.0);
    platformAnswerMessageBoxes({IDOK});

    ShowRun show;
    show.frameTimes = {10};
    show.run();

    EXPECT_EQ(show.exitCode, 1);
    ASSERT_EQ(platformShownMessageBoxes().size(), 1u);
    const ShownMessageBox& box = platformShownMessageBoxes()[0];
    const std::string lead = "Could not load the scene .\\scene.fbx:\n";
    EXPECT_EQ(box.text.substr(0, lead.size()), lead);
    EXPECT_GT(box.text.size(), lead.size());  // the importer's reason follows
    EXPECT_EQ(box.caption, "ERROR");
    EXPECT_EQ(box.type, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(box.outcome, MessageBoxOutcome::queuedAnswer);
    EXPECT_FALSE(box.windowExisted);
    EXPECT_FALSE(box.displayModeChanged);
    EXPECT_EQ(show.counterReads, 0);
    EXPECT_TRUE(show.frames.empty());
    EXPECT_EQ(audioStreamCount(), 0u);
}
