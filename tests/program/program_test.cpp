// The real executable on a real X display (the one ./test starts), playing the bundled show:
// its window, Escape, and the whole show with its picture and recorded sound.

#include "tests/support/child_program.h"
#include "tests/support/heard_music.h"
#include "tests/support/music_level.h"
#include "tests/support/prerequisite.h"
#include "tests/support/x_screen.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const char* const title = "tarn - VORTIQ greetings";
const char* const program = VORTIQ_BINARY_DIR "/app/vortiq";
const char* const showFolder = VORTIQ_BINARY_DIR "/show";
// A screen this bright (mean level, 0 to 255) shows the scene: the black of the first frames lies
// below it, the bundled show's screen a second into the fade-in above it.
const double litLevel = 4.0;

// The screen as a grid of mean greys.
std::vector<double> greyGrid(const WindowPicture& shot, int columns = 8, int rows = 6) {
    std::vector<double> cells(static_cast<size_t>(columns * rows), 0.0);
    if (shot.pixels.empty()) return cells;
    for (int y = 0; y < shot.height; y += 4) {
        for (int x = 0; x < shot.width; x += 4) {
            const std::uint32_t pixel = shot.pixels[static_cast<size_t>(y) * shot.width + x];
            const double grey = ((pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF)) / 3.0;
            cells[static_cast<size_t>((y * rows / shot.height) * columns + x * columns / shot.width)] += grey;
        }
    }
    const double perCell = (shot.width / 4.0 / columns) * (shot.height / 4.0 / rows);
    for (double& cell : cells) cell /= perCell;
    return cells;
}

double mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    return sum / values.size();
}

double difference(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::fabs(a[i] - b[i]);
    return sum / a.size();
}

class ProgramTest : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) PREREQUISITE_MISSING("needs an X display (./test starts one)");
        ASSERT_TRUE(display.open()) << "cannot open the display";
        ASSERT_EQ(access(VORTIQ_BINARY_DIR "/show/scene.fbx", R_OK), 0) << "the show has not been built";
    }
    XScreen display;
};

}  // namespace

TEST_F(ProgramTest, OpensABorderlessWindowCoveringTheScreenAndEndsOnEscape) {
    ChildProgram vortiq({program}, showFolder, {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"});
    const XWindow window = display.findWindow(title, 20.0);
    ASSERT_NE(window, 0u) << "no window titled \"" << title << "\"";

    const WindowPlace place = display.placeOf(window);
    ASSERT_GT(place.width, 0) << "the window's attributes cannot be read";
    EXPECT_EQ(place.x, 0);
    EXPECT_EQ(place.y, 0);
    EXPECT_EQ(place.width, display.width());
    EXPECT_EQ(place.height, display.height());

    // Escape is looked at between frames once the show plays, so it is held from the moment the
    // scene is seen until the program ends, however slowly a busy machine draws.
    ASSERT_TRUE(display.waitForLitScreen(litLevel, 60.0)) << "the scene never showed";
    display.keyDown(XK_Escape);
    const int exitCode = vortiq.waitForExit(30.0);
    display.keyUp(XK_Escape);
    // The key's message was the last one taken: its code is the exit code.
    EXPECT_EQ(exitCode, 0x1B);
    EXPECT_EQ(display.findWindow(title, 0.5), 0u);
}

TEST_F(ProgramTest, PlaysTheWholeShowToItsEndWithItsMusic) {
    char recording[] = "/tmp/vortiq-audio-XXXXXX";
    const int file = mkstemp(recording);
    ASSERT_GE(file, 0);
    close(file);
    ChildProgram vortiq({program}, showFolder,
                        {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=disk", std::string("SDL_DISKAUDIOFILE=") + recording});
    ASSERT_NE(display.findWindow(title, 20.0), 0u);
    // The show's clock starts once its scene has loaded, which a busy machine makes late: the
    // screenshots are timed from the moment the scene is first seen, about a second into the show.
    ASSERT_TRUE(display.waitForLitScreen(litLevel, 60.0)) << "the scene never showed";
    const auto seen = Clock::now();

    std::vector<std::vector<double>> shots;
    for (double at : {1.5, 29.0, 66.0, 84.0}) {
        std::this_thread::sleep_until(seen + std::chrono::duration<double>(at));
        shots.push_back(greyGrid(display.screenshot()));
    }
    EXPECT_EQ(vortiq.waitForExit(60.0), 0);

    for (size_t i = 0; i < shots.size(); ++i) {
        EXPECT_GT(mean(shots[i]), 8.0) << "screenshot " << i << " is black";
        for (size_t j = 0; j < i; ++j) EXPECT_GT(difference(shots[i], shots[j]), 4.0) << "screenshots " << j << " and " << i;
    }

    // The disk driver recorded the output as float stereo at 44.1 kHz from the clock's start, taking
    // the program's samples at its own pace, which falls behind real time on a busy machine.
    const std::vector<float> samples = readRawStereo(recording);
    unlink(recording);
    expectWholeShowsMusic(samples, std::string(showFolder) + "/vortiq.ogg");
}
